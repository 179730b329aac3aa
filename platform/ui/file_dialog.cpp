/*
 * Keeps the settings and result buffer of a file-open dialog and has the current dialog backend
 * ask the user. Execute gathers the settings into a request, splitting the filter into pairs, and
 * stores the answer in the caller's TData, which must outlive the dialog object.
 */
#include "platform/ui/file_dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/dialog.h"

// A maxPath below 1 becomes 1, so the zero-filled buffer can hold at least an empty string.
TOpenSaveDialog::TData::TData(DWORD flags, const char* filter, const char* initialDir, int maxPath)
    : Flags(flags), InitialDir(initialDir ? initialDir : ""), FileName(new char[size_t(std::max(maxPath, 1))]()),
      MaxPath(std::max(maxPath, 1)) {
    SetFilter(filter);
}

TOpenSaveDialog::TData::~TData() { delete[] FileName; }

void TOpenSaveDialog::TData::SetFilter(const char* filter) {
    Filter = filter ? filter : "";
    // Each bar ends a part, as the platform's file dialog wants NUL-ended parts.
    std::replace(Filter.begin(), Filter.end(), '|', '\0');
}

namespace {

// The description and pattern pairs of a filter, in order.
std::vector<std::pair<std::string, std::string>> FilterPairs(const std::string& filter) {
    // After SetFilter, "Bitmaps|*.bmp|" splits into "Bitmaps" and "*.bmp", which make one pair.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t end = filter.find('\0', start);
        const size_t stop = end == std::string::npos ? filter.size() : end;
        if (stop == start) break;  // an empty part ends the list
        parts.push_back(filter.substr(start, stop - start));
        start = stop + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // A description left without a pattern at the end is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

}  // namespace

TFileOpenDialog::TFileOpenDialog(TWindow* parent, TData& data, const char* title)
    : parent_(parent), data_(data), title_(title ? title : "") {}

int TFileOpenDialog::Execute() {
    platform::FileDialogRequest request;
    request.owner = parent_ ? parent_->GetHandle() : nullptr;
    request.title = title_;
    request.filters = FilterPairs(data_.Filter);
    request.flags = data_.Flags;
    request.initialDir = data_.InitialDir;
    std::string path;
    if (!platform::Dialogs().ChooseFile(request, path)) return IDCANCEL;
    // One byte is kept for the NUL: with MaxPath 80, 79 characters fit. On either IDCANCEL path
    // FileName keeps its earlier contents.
    if (int(path.size()) > data_.MaxPath - 1) return IDCANCEL;
    std::memcpy(data_.FileName, path.c_str(), path.size() + 1);
    return IDOK;
}
