/*
 * Plays the user for dialogs without drawing anything. The backend class records each dialog,
 * message box, file request and help call, and takes its answers from two queues that a test fills
 * beforehand. The free functions look up a control of the innermost dialog by id, check that it
 * accepts input and then call the same methods or send the same messages as real input would. One
 * backend object holds the records and answers until ResetDialogs() empties them.
 */
#include "platform/backend/headless/headless_dialogs.h"

#include <deque>

namespace platform::headless {
namespace {

class HeadlessDialogBackend final : public DialogBackend {
public:
    std::vector<DialogRecord> shown;
    std::vector<MessageRecord> messages;
    std::deque<int> message_answers;
    std::vector<FileDialogRequest> file_dialogs;
    // Two kinds of absence meet here: an empty queue means no answer was scripted, while an entry
    // holding nullopt is a scripted cancel. Both make ChooseFile() return false.
    std::deque<std::optional<std::string>> file_answers;
    std::vector<HelpRecord> help;
    bool help_shown = false;

    // The base units of the old platform's system font at 96 dots per inch, scaled with the size.
    DialogFontMetrics FontMetrics(const char*, int pointSize) override {
        // The added 4 rounds to the nearest pixel: 8 points give 6 by 13, 10 points give 8 by 16.
        // A size of zero or less counts as 8.
        const int points = pointSize > 0 ? pointSize : 8;
        return DialogFontMetrics{(points * 6 + 4) / 8, (points * 13 + 4) / 8};
    }

    void DialogShown(TDialog& dialog) override {
        // The rectangle is the one at this moment; a dialog moved afterwards keeps its old place
        // in the record.
        RECT r{};
        GetWindowRect(dialog.GetHandle(), &r);
        shown.push_back(DialogRecord{dialog.Template().name ? dialog.Template().name : "", dialog.GetTitle(), r});
    }
    void DialogHidden(TDialog&) override {}
    void ControlChanged(TControl&) override {}
    void FocusChanged(TDialog&, TControl*) override {}

    int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override {
        messages.push_back(MessageRecord{owner, text, caption, type});
        if (message_answers.empty()) return IDOK;
        const int answer = message_answers.front();
        message_answers.pop_front();
        return answer;
    }

    bool ChooseFile(const FileDialogRequest& request, std::string& path) override {
        file_dialogs.push_back(request);
        if (file_answers.empty()) return false;
        auto answer = std::move(file_answers.front());
        file_answers.pop_front();
        if (!answer) return false;
        // Written only for a chosen file, so after a cancel the caller's string is as it was.
        path = *answer;
        return true;
    }

    bool Help(HWND window, const std::string& file, UINT command) override {
        help.push_back(HelpRecord{window, file, command});
        // HELP_QUIT closes the help; any other command counts as showing it.
        help_shown = command != HELP_QUIT;
        return true;
    }
};

HeadlessDialogBackend& Backend() {
    // Built on first use and separate from the display backend, so its records survive Install()
    // and Uninstall().
    static HeadlessDialogBackend backend;
    return backend;
}

}  // namespace

}  // namespace platform::headless

namespace platform {
DialogBackend& HeadlessDialogs() { return headless::Backend(); }
}  // namespace platform

namespace platform::headless {

TDialog* TopDialog() { return OpenDialogs().empty() ? nullptr : OpenDialogs().back(); }

TControl* ControlOf(int id) {
    TDialog* d = TopDialog();
    return d ? d->Control(id) : nullptr;
}

bool Click(int id) {
    TControl* c = ControlOf(id);
    if (!c || !c->AcceptsInput()) return false;
    c->Click();
    return true;
}

bool Type(int id, const std::string& text) {
    // A dynamic_cast of null gives null, so one test covers a missing dialog, an unknown id and a
    // control of another kind.
    auto* edit = dynamic_cast<TEdit*>(ControlOf(id));
    if (!edit || !edit->AcceptsInput() || edit->IsReadOnly()) return false;
    edit->SetFocus();
    // Empties the field as a user's edit would, so that TypeText() has the whole limit to fill.
    edit->UserChangedText("");
    edit->TypeText(text);
    return true;
}

bool TypeChars(const std::string& text) {
    TDialog* d = TopDialog();
    auto* edit = d ? dynamic_cast<TEdit*>(d->FocusedControl()) : nullptr;
    if (!edit || !edit->AcceptsInput() || edit->IsReadOnly()) return false;
    edit->TypeText(text);
    return true;
}

bool Key(WPARAM key, bool shift, bool alt) {
    TDialog* d = TopDialog();
    if (!d || !IsWindowEnabled(d->GetHandle())) return false;
    TControl* focus = d->FocusedControl();
    const HWND target = focus ? focus->GetHandle() : d->GetHandle();
    // The modifiers travel in lParam, where TControl::DefWindowProc() looks for them.
    const LPARAM flags = (shift ? KEY_SHIFT_DOWN : 0) | (alt ? KEY_ALT_DOWN : 0);
    // A focused control passes the key on to DialogKey() itself. With no control focused there is
    // none to do so, and the dialog is called directly.
    if (focus) DeliverInput(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, flags);
    else d->DialogKey(key, shift, alt);
    return true;
}

bool Scroll(int id, int code, int thumbPosition) {
    auto* bar = dynamic_cast<TScrollBar*>(ControlOf(id));
    if (!bar || !bar->AcceptsInput()) return false;
    bar->Scroll(code, thumbPosition);
    return true;
}

bool CloseFromSystemMenu() {
    TDialog* d = TopDialog();
    if (!d || !(d->Template().style & WS_SYSMENU)) return false;
    // Posted, not sent: the call returns before the dialog has ended, and the message loop
    // delivers the command later.
    PostMessage(d->GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

std::string Text(int id) {
    TControl* c = ControlOf(id);
    return c ? c->GetText() : std::string();
}

std::string ShownText(int id) {
    TControl* c = ControlOf(id);
    // A password field gives its asterisks here, while Text() gives the real characters. Other
    // controls lose their mnemonic marks: "&Open" reads as "Open".
    if (auto* edit = dynamic_cast<TEdit*>(c)) return edit->ShownText();
    return c ? LabelWithoutMarkers(c->GetText().c_str()) : std::string();
}

UINT Checked(int id) {
    auto* box = dynamic_cast<TCheckBox*>(ControlOf(id));
    return box ? box->GetCheck() : BF_UNCHECKED;
}

bool Enabled(int id) {
    TControl* c = ControlOf(id);
    return c && c->IsEnabled();
}

int Position(int id) {
    auto* bar = dynamic_cast<TScrollBar*>(ControlOf(id));
    return bar ? bar->GetPosition() : 0;
}

int FocusedId() {
    TDialog* d = TopDialog();
    TControl* c = d ? d->FocusedControl() : nullptr;
    return c ? c->GetId() : 0;
}

const std::vector<DialogRecord>& ShownDialogs() { return Backend().shown; }
const std::vector<MessageRecord>& Messages() { return Backend().messages; }
void AnswerMessageBox(int answer) { Backend().message_answers.push_back(answer); }
const std::vector<FileDialogRequest>& FileDialogs() { return Backend().file_dialogs; }
void AnswerFileDialog(std::optional<std::string> path) { Backend().file_answers.push_back(std::move(path)); }
const std::vector<HelpRecord>& HelpCalls() { return Backend().help; }
bool HelpShown() { return Backend().help_shown; }

void ResetDialogs() {
    HeadlessDialogBackend& b = Backend();
    b.shown.clear();
    b.messages.clear();
    b.message_answers.clear();
    b.file_dialogs.clear();
    b.file_answers.clear();
    b.help.clear();
    b.help_shown = false;
}

}  // namespace platform::headless
