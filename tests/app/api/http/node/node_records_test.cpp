// Reading and writing the node records, and the chosen node kept in the preferences store.

#include "app/api/http/model/node_link.h"
#include "app/ui/controller/default_node_store.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace larkvale;
using namespace larkvale::api;

namespace {

// Keys stand in the order toJson() writes them, because tests compare dumped text; moving one
// breaks those comparisons. The second rule lacks a mode and has a null url, covering both ways a
// field can be missing.
Json fullNode()
{
    return Json::parse(R"({
        "node_id": 7, "node_name_cn": "东京", "node_name_en": "Tokyo", "hostname": "203.0.113.7",
        "speed_port": "443", "node_icon": "https://cdn.example/jp.png", "node_type": 1, "proto_type": 2,
        "acl_group": {"group_id": 3, "acl_config": [
            {"mode": {"id": "smart", "type": 1, "icon": "https://cdn.example/s.svg", "name_cn": "智能",
                      "name_en": "Smart", "desc_cn": "国内直连", "desc_en": "Local direct"},
             "file_name": "smart.acl", "url": "https://cdn.example/smart.acl", "crc32": "33c25195"},
            {"file_name": "bare.acl", "url": null, "crc32": "0"}]}})");
}

} // namespace

TEST(NodeRecords, ReadsEveryFieldAndWritesInOrder)
{
    const NodeLink n = NodeLink::fromJson(fullNode());
    // Comparing an optional with a plain value is false when the optional is empty, so these
    // checks need no dereference.
    EXPECT_EQ(n.node_id, 7);
    EXPECT_EQ(n.speed_port, QStringLiteral("443"));
    EXPECT_EQ(n.proto_type, 2);
    // The record has no latency in its JSON, so a freshly read node starts at 0.
    EXPECT_EQ(n.latency, 0);
    ASSERT_TRUE(n.acl_group && n.acl_group->acl_config);
    ASSERT_EQ(n.acl_group->acl_config->size(), 2);
    EXPECT_EQ(n.acl_group->acl_config->at(0).mode->id, QStringLiteral("smart"));
    EXPECT_FALSE(n.acl_group->acl_config->at(1).mode);
    EXPECT_FALSE(n.acl_group->acl_config->at(1).url);

    std::vector<std::string> keys;
    // Kept in a variable because the loop needs begin() and end() of the same object.
    const Json written = n.toJson();
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // Latency is not among the written keys: it belongs to the running program, not to the record.
    EXPECT_EQ(keys, (std::vector<std::string>{"node_id", "node_name_cn", "node_name_en", "hostname", "speed_port",
                                              "node_icon", "node_type", "proto_type", "acl_group"}));
    // An absent mode is left out; an absent url is written as null.
    EXPECT_EQ(n.acl_group->acl_config->at(1).toJson().dump(), R"({"file_name":"bare.acl","url":null,"crc32":"0"})");
    const Json source = fullNode();
    EXPECT_EQ(n.acl_group->acl_config->at(0).mode->toJson().dump(),
              source.at("acl_group").at("acl_config").at(0).at("mode").dump());
}

TEST(NodeRecords, WrongTypesFailTheWholeRead)
{
    // Each pair holds the key the error must name and a record with a wrong type there, from
    // top-level fields down to a mode inside a rule inside the group. One bad value at any of
    // these depths must fail the whole node.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"speed_port", R"({"node_id": 1, "speed_port": 443})"},
        {"node_id", R"({"node_id": "1"})"},
        {"acl_config", R"({"acl_group": {"group_id": 1, "acl_config": {}}})"},
        {"crc32", R"({"acl_group": {"acl_config": [{"crc32": 12}]}})"},
        {"name_en", R"({"acl_group": {"acl_config": [{"mode": {"name_en": false}}]}})"},
    };
    for (const auto &[key, text] : cases) {
        try {
            NodeLink::fromJson(Json::parse(text));
            ADD_FAILURE() << "read " << text;
        } catch (const JsonReadError &e) {
            // A substring search, so the reported key may carry more than the bare field name.
            EXPECT_NE(e.key().find(key), std::string::npos) << e.what();
        }
    }
}

TEST(NodeRecords, AbsentParts)
{
    // No group at all reads fine and writes no group.
    const NodeLink bare = NodeLink::fromJson(Json::parse(R"({"node_id": 2, "acl_group": null})"));
    EXPECT_FALSE(bare.acl_group);
    EXPECT_FALSE(bare.toJson().contains("acl_group"));
    EXPECT_TRUE(bare.toJson()["hostname"].is_null());

    // A missing rule list and an empty one are different states: the first reads as an empty
    // optional and is left out on writing, the second stays a list and is written as [].
    const AclGroup absent = AclGroup::fromJson(Json::parse(R"({"group_id": 1})"));
    const AclGroup empty = AclGroup::fromJson(Json::parse(R"({"group_id": 1, "acl_config": []})"));
    EXPECT_FALSE(absent.acl_config.has_value());
    ASSERT_TRUE(empty.acl_config.has_value());
    EXPECT_TRUE(empty.acl_config->isEmpty());
    EXPECT_EQ(absent.toJson().dump(), R"({"group_id":1})");
    EXPECT_EQ(empty.toJson().dump(), R"({"group_id":1,"acl_config":[]})");
}

TEST(NodeRecords, NamesFollowTheLanguage)
{
    const NodeLink n = NodeLink::fromJson(fullNode());
    const LinkMode &m = *n.acl_group->acl_config->at(0).mode;
    // Only the exact text "zh" selects Chinese. "zh_CN", "ZH", an unknown language and an empty
    // one all get the English text.
    for (const char *lang : {"zh", "en", "zh_CN", "ZH", "fr", ""}) {
        const bool zh = QLatin1String(lang) == QLatin1String("zh");
        EXPECT_EQ(n.nodeName(QLatin1String(lang)), zh ? QStringLiteral("东京") : QStringLiteral("Tokyo")) << lang;
        EXPECT_EQ(m.name(QLatin1String(lang)), zh ? QStringLiteral("智能") : QStringLiteral("Smart")) << lang;
        EXPECT_EQ(m.desc(QLatin1String(lang)), zh ? QStringLiteral("国内直连") : QStringLiteral("Local direct")) << lang;
    }
    NodeLink noCn = n;
    noCn.node_name_cn.reset();
    // There is no fallback to the other language: the English name is still "Tokyo", yet the
    // result is empty.
    EXPECT_FALSE(noCn.nodeName(QStringLiteral("zh")));
}

TEST(DefaultNodeStore, SavedNodeComesBackUnmeasured)
{
    QTemporaryDir dir;
    larkvale::Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    // With nothing saved yet, reading gives an empty node and does not throw.
    EXPECT_TRUE(readDefaultNode(prefs).isEmpty());

    NodeLink n = NodeLink::fromJson(fullNode());
    // Any value but 0 would do; it makes the reset on reading visible.
    n.latency = 120;
    saveDefaultNode(prefs, n);
    // Writes the value to disk, since the two readers below open the file on their own.
    prefs.sync();
    // Kept where every release keeps it.
    QSettings raw(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EXPECT_TRUE(raw.value(QStringLiteral("defaultNodeV2")).toString().startsWith(u'{'));
    larkvale::Preferences reopened(dir.filePath(QStringLiteral("prefs.ini")));
    const NodeLink back = readDefaultNode(reopened);
    EXPECT_EQ(back.latency, 0);
    // Latency is the one field expected to change, so it is levelled before the nodes are compared
    // whole.
    n.latency = 0;
    EXPECT_EQ(back, n);
    EXPECT_EQ(back.toJson().dump(), fullNode().dump());

    // A damaged value fails the read and is left for someone to look at.
    reopened.write(larkvale::prefs::defaultNode, QStringLiteral("{not json"));
    // Text that is not JSON raises the parser's own error, not the JsonReadError that a wrong type
    // gives.
    EXPECT_THROW(readDefaultNode(reopened), Json::parse_error);
    EXPECT_EQ(reopened.read(larkvale::prefs::defaultNode), QStringLiteral("{not json"));
}
