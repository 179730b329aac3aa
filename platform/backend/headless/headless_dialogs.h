// The headless side of dialogs: controls are state; a test acts on the innermost open dialog as a
// user would (by control id), answers message boxes and the file dialog from a script, and reads
// what was shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform::headless {

// The innermost open dialog, or null.
TDialog* TopDialog();
TControl* ControlOf(int id);  // of the innermost dialog

// Input to the innermost dialog. False when there is no such control, or it (or its dialog) takes
// no input; the action then does nothing, as a click on a greyed control does nothing.
bool Click(int id);
// Focuses the edit field, empties it and types `text` character by character.
bool Type(int id, const std::string& text);
// Types into the focused edit field.
bool TypeChars(const std::string& text);
// A key to the focused control (or the dialog), delivered through the message queue.
bool Key(WPARAM key, bool shift = false, bool alt = false);
bool Scroll(int id, int code, int thumbPosition = 0);
// The Close command of the dialog's system menu.
bool CloseFromSystemMenu();

// What a control shows.
std::string Text(int id);
std::string ShownText(int id);
UINT Checked(int id);
bool Enabled(int id);
int Position(int id);
int FocusedId();  // 0 when no control of the innermost dialog has the focus

struct DialogRecord {
    std::string name;
    std::string caption;
    RECT rect;  // on the screen, in pixels
};
const std::vector<DialogRecord>& ShownDialogs();

struct MessageRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
const std::vector<MessageRecord>& Messages();
// Answers for the next message boxes, in order; IDOK when none waits.
void AnswerMessageBox(int answer);

const std::vector<FileDialogRequest>& FileDialogs();
// The next file dialog returns `path`, or is cancelled (nullopt). Cancelled when none waits.
void AnswerFileDialog(std::optional<std::string> path);

struct HelpRecord {
    HWND window;
    std::string file;
    UINT command;
};
const std::vector<HelpRecord>& HelpCalls();
bool HelpShown();

// Forgets every record and answer.
void ResetDialogs();

}  // namespace platform::headless
