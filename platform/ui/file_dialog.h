// The file-open dialog: the filter and the chosen path as the old class library kept them, and the
// request a display answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/framework.h"

// Flags.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002u;
inline constexpr DWORD OFN_HIDEREADONLY = 0x0004u;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000u;
inline constexpr DWORD OFN_CREATEPROMPT = 0x2000u;

class TOpenSaveDialog {
public:
    struct TData {
        // `filter`: description and pattern pairs, each part ended by "|".
        TData(DWORD flags = 0, const char* filter = nullptr, const char* initialDir = nullptr, int maxPath = 80);
        ~TData();
        TData(const TData&) = delete;
        TData& operator=(const TData&) = delete;
        void SetFilter(const char* filter);

        DWORD Flags;
        std::string Filter;  // the parts, each ended by a NUL
        std::string InitialDir;  // empty: the file dialog's default
        char* FileName;          // MaxPath bytes
        int MaxPath;
    };
};

class TFileOpenDialog : public TOpenSaveDialog {
public:
    TFileOpenDialog(TWindow* parent, TData& data, const char* title = nullptr);
    // IDOK with the chosen path in data.FileName, else IDCANCEL. A path longer than MaxPath - 1
    // characters is not cut: the result is IDCANCEL.
    int Execute();

private:
    TWindow* parent_;
    TData& data_;
    std::string title_;
};

namespace platform {

struct FileDialogRequest {
    HWND owner = nullptr;
    std::string title;  // empty: the default "Open"
    std::vector<std::pair<std::string, std::string>> filters;  // description, patterns ("*.bmp;*.jpg")
    DWORD flags = 0;
    std::string initialDir;
};

}  // namespace platform
