// Where the programs and reference files the tests use lie. The build passes each path; a
// compile outside it (an editor, a checker) sees the build tree's layout from tests/, the
// directory ctest runs the tests in, so every test source compiles either way.
#pragma once

#ifndef QUIB_MINIMAL_PATH
#define QUIB_MINIMAL_PATH "../examples/minimal/minimal"
#endif
#ifndef QUIB_SETTINGS_PATH
#define QUIB_SETTINGS_PATH "../examples/settings/settings"
#endif
#ifndef QUIB_NOTIFY_SENDER_PATH
#define QUIB_NOTIFY_SENDER_PATH "../examples/notify_sender/notify_sender"
#endif
#ifndef QUIB_NOTIFYD_PATH
#define QUIB_NOTIFYD_PATH "../tools/notifyd/quib-notifyd"
#endif
#ifndef QUIB_GOLDEN_DIR
#define QUIB_GOLDEN_DIR "../../tests/golden"
#endif
#ifndef QUIB_GOLDEN_ERR_DIR
#define QUIB_GOLDEN_ERR_DIR "golden"
#endif
#ifndef QUIB_GALLERY_DOCS_DIR
#define QUIB_GALLERY_DOCS_DIR "../../docs"
#endif
