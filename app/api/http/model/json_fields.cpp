/*
 * Builds the error text from key and expected type, such as: JSON field "code" is not a number.
 */
#include "app/utils/json_fields.h"

namespace larkvale::api {

JsonReadError::JsonReadError(const std::string &key, const std::string &expected)
    : std::runtime_error("JSON field \"" + key + "\" is not a " + expected), m_key(key)
{
}

} // namespace larkvale::api
