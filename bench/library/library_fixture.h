// What the library benchmarks share: a folder of their own that goes at exit, photos of a gradient
// with detail as a camera or a browser writes them, a tree of albums of hard links to them, and the
// saver's settings folder for a run.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/runtime/profile.h"
#include "shell/photo_library.h"
#include "tests/support/photo_fixtures.h"

namespace bench {

namespace fs = std::filesystem;

// A fixture T made at its first Get() and gone at exit; T makes MadeOnce<T> its friend.
template <typename T>
class MadeOnce {
public:
    static const T& Get() {
        static T made;
        return made;
    }
};

// A new folder "<prefix>-XXXXXX" in the temporary folder, removed with all it holds when it goes.
class RootFolder {
public:
    explicit RootFolder(const std::string& prefix) {
        std::string path = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(path.data())) std::abort();
        path_ = path;
    }
    ~RootFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    RootFolder(const RootFolder&) = delete;
    RootFolder& operator=(const RootFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The colour of pixel (x, y) as 0xRRGGBB.
using Colours = std::function<uint32_t(int, int)>;

inline fixtures::Bytes JpegPhoto(int width, int height, const Colours& rgb) {
    fixtures::JpegRecipe jpeg;
    jpeg.width = width;
    jpeg.height = height;
    jpeg.pixel = rgb;
    return fixtures::Jpeg(jpeg);
}

inline fixtures::Bytes PngPhoto(int width, int height, const Colours& rgb) {
    fixtures::PngRecipe png;
    png.width = width;
    png.height = height;
    png.sample = [&](int x, int y, int c) { return (rgb(x, y) >> (16 - 8 * c)) & 0xFF; };
    return fixtures::Png(png);
}

inline void WriteFile(const fs::path& path, const fixtures::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Twenty years (2005 on) of ten albums under `folder`, 100 photos an album: album(a) names album a
// of a year, link(n, where) puts photo n (0 to 19 999) in, and then done(where) adds what else an
// album holds.
inline void NoMore(const fs::path&) {}
template <typename Album, typename Link, typename Done = void (*)(const fs::path&)>
void TwentyYears(const fs::path& folder, Album album, Link link, Done done = NoMore) {
    int n = 0;
    for (int year = 0; year < 20; ++year)
        for (int a = 0; a < 10; ++a) {
            const fs::path where = folder / std::to_string(2005 + year) / album(a);
            fs::create_directories(where);
            for (int i = 0; i < 100; ++i, ++n) link(n, where);
            done(where);
        }
}

// The saver's settings folder for a run, "<prefix>-<pid>" in the temporary folder: KLVR.INI holds
// `settings`, the random pick keeps its state in "state" inside. When it goes both are the
// defaults again and the folder is removed.
class SaverSettings {
public:
    SaverSettings(const std::string& prefix, const std::string& settings)
        : path_(fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
        platform::SetWindowsDirectory(path_.string());
        klvr::SetPickStateFolder((path_ / "state").string());
        std::ofstream(path_ / "KLVR.INI") << settings;
    }
    ~SaverSettings() {
        klvr::SetPickStateFolder("");
        platform::SetWindowsDirectory("");
        std::error_code error;
        fs::remove_all(path_, error);
    }
    SaverSettings(const SaverSettings&) = delete;
    SaverSettings& operator=(const SaverSettings&) = delete;

private:
    fs::path path_;
};

}  // namespace bench
