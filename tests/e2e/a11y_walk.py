#!/usr/bin/python3
"""A first session of the real client done the way a screen reader user does it: every step finds its control by
role and name in the accessibility tree (AT-SPI) or presses a key, never by a place on the screen.

On each screen it lists the controls a user can act on, with their names, and fails on any without one. It then
agrees, visits every page and the log-in dialog (closed with Escape), chooses a node from the list with the arrow
keys and Enter, connects, waits to be told "Connected", disconnects and exits. Every wait is bounded. Prints what it did; exits 0 only when every step worked.
Arguments: the node to choose (the start of its row's name) and the seconds to wait for "Connected".
"""

import subprocess
import sys
import time

import pyatspi

ACTIONABLE = {
    "push button", "toggle button", "check box", "radio button", "list item", "menu item", "text",
    "password text", "combo box", "page tab", "slider", "spin button", "link", "list", "table cell",
}
failures = []


def say(text):
    print(text, flush=True)


def fail(text):
    failures.append(text)
    say("FAIL " + text)


def wait_for(pred, seconds, step=0.2):
    end = time.monotonic() + seconds
    while True:
        try:
            found = pred()
        except Exception:  # the tree changes under the walk; ask again
            found = None
        if found:
            return found
        if time.monotonic() > end:
            return None
        time.sleep(step)


def states(node):
    return node.getState()


def showing(node):
    try:
        return states(node).contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node):
    """Every shown descendant, in the tree's order."""
    for child in node:
        if child is None or not showing(child):
            continue
        yield child
        yield from walk(child)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Larkvale":
            return app
    return None


def find(app, role, name, prefix=False):
    for node in walk(app):
        if node.getRoleName() == role and (node.name.startswith(name) if prefix else node.name == name):
            return node
    return None


def expect(app, role, name, seconds=15, prefix=False):
    node = wait_for(lambda: find(app, role, name, prefix), seconds)
    if node is None:
        fail(f"no {role} named {name!r}{' …' if prefix else ''}")
    return node


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def key(keys):
    subprocess.run(["xdotool", "key", keys], check=False, timeout=15)


def focused(app):
    """The innermost focused object: a list's current row rather than the list."""
    found = None
    for node in walk(app):
        if states(node).contains(pyatspi.STATE_FOCUSED):
            found = node
    return found


def screen(app, title):
    """Lists the screen's controls by role and name; an unnamed one is a failure."""
    say(f"== {title}")
    for node in walk(app):
        role = node.getRoleName()
        if role not in ACTIONABLE:
            continue
        st = states(node)
        if role in ("list item", "table cell") or st.contains(pyatspi.STATE_FOCUSABLE) or role == "text":
            name = node.name.strip()
            say(f"  [{role}] {name!r}" + (f" ({node.description})" if node.description else ""))
            if not name:
                fail(f"{title}: an unnamed {role}")


def step(text):
    say(f"-- {text}")


def main():
    node_name = sys.argv[1] if len(sys.argv) > 1 else "Singapore"
    connect_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60

    app = wait_for(application, 30)
    if app is None:
        fail("the client never appeared on the accessibility bus")
        return 1
    say(f"application {app.name!r}")

    agreement = expect(app, "dialog", "Service Agreement and Privacy Policy", 30)
    if agreement is None:
        return 1
    screen(app, "agreement")
    step("agree")
    press(expect(app, "push button", "Agree"))

    connect = expect(app, "push button", "Connect", 20)
    if connect is None:
        return 1
    say(f"   the button says {connect.description!r}")
    screen(app, "link page")

    for page in ("Data Plan", "Setting", "Help", "About"):
        step(f"open {page}")
        press(expect(app, "push button", page))
        wait_for(lambda: "Selected" in (find(app, "push button", page) or connect).description, 10)
        time.sleep(0.5)
        screen(app, page)
    step("back to Link")
    press(expect(app, "push button", "Link"))

    step("log-in dialog, then Escape")
    press(expect(app, "push button", "Click to Login in"))
    if expect(app, "dialog", "Welcome to Log in") is not None:
        screen(app, "log-in dialog")
        key("Escape")
        if wait_for(lambda: find(app, "dialog", "Welcome to Log in") is None, 10) is None:
            fail("Escape did not close the log-in dialog")

    step("choose a node")
    press(expect(app, "push button", "Node:", prefix=True))
    if expect(app, "list", "Node") is None:
        return 1
    time.sleep(1)  # the list fades in
    screen(app, "node list")
    chosen = None
    for _ in range(12):
        key("Down")
        current = wait_for(lambda: focused(app), 3)
        say(f"   focus: [{current.getRoleName() if current else '-'}] {current.name if current else ''!r}")
        if current is not None and current.name.startswith(node_name):
            chosen = current.name
            key("Return")
            break
    if chosen is None:
        fail(f"the arrow keys never reached {node_name!r}")
        return 1
    node_button = expect(app, "push button", f"Node: {node_name}", prefix=True)
    if node_button is not None:
        say(f"   chosen: {node_button.name!r}")

    step("connect")
    press(expect(app, "push button", "Connect"))
    connected = wait_for(lambda: (b := find(app, "push button", "Disconnect")) and b.description == "Connected" and b,
                         connect_seconds)
    if connected is None:
        button = find(app, "push button", "Disconnect") or find(app, "push button", "Connect")
        fail(f"never told Connected (the button: {button.name if button else None!r}, "
             f"{button.description if button else None!r})")
        return 1
    say(f"   the button says {connected.description!r}")
    screen(app, "connected")

    step("disconnect")
    press(connected)
    closed = wait_for(lambda: (b := find(app, "push button", "Connect")) and b.description == "Disconnected" and b, 30)
    if closed is None:
        fail("never told Disconnected")
        return 1
    say(f"   the button says {closed.description!r}")

    step("exit: Alt+F4, then the question's Yes")
    key("alt+F4")
    question = expect(app, "alert", "Exit App")
    if question is None:
        return 1
    screen(app, "exit question")
    press(expect(app, "push button", "Yes"))
    return 0


if __name__ == "__main__":
    status = main()
    if failures:
        say(f"{len(failures)} failure(s)")
        status = 1
    sys.exit(status)
