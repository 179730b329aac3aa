// Picking a random photo from the configured file's folder.
#include <set>

#include "saver_fixture.h"

namespace klvr::testing {
namespace {

// Checks how PickRandomImage turns a configured file name into a photo from the same folder. The
// name goes in and comes out through one string: its folder part says where to look, the file
// itself need not exist, and a failed pick leaves the string alone. The fixture keeps the shuffle
// state per test, so successive calls within a test continue one shuffle. Touch's one-byte files
// are enough for picking, while the last two tests start the saver and therefore need copies of a
// real picture.
class RandomImageTest : public SaverTest {
protected:
    void Touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }
};

TEST_F(RandomImageTest, OffersEveryPhotoOfTheFolderOnceBeforeAnyComesAgain) {
    // The pick used to see the first 200 names only, so the JPEGs listed after them never came.
    const auto photos = folder_ / "photos";
    std::filesystem::create_directories(photos);
    for (int i = 0; i < 200; ++i) Touch(photos / ("p" + std::to_string(i) + ".bmp"));
    for (int i = 0; i < 50; ++i) Touch(photos / ("q" + std::to_string(i) + ".jpg"));
    const std::string prefix = photos.string() + "/";
    // The second cycle starts with an empty set but the same stored shuffle, so it also shows that
    // the photos come round again after exactly 250 picks.
    for (int cycle = 0; cycle < 2; ++cycle) {
        std::set<std::string> chosen;
        for (int start = 0; start < 250; ++start) {
            // Built anew for each start, because the pick replaces it. No FACE.BMP exists in this
            // folder; only the path before it counts.
            std::string name = prefix + "FACE.BMP";
            ASSERT_TRUE(PickRandomImage(name));
            // Must hold before the prefix is cut off below, or the rest would not be a file name.
            ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
            EXPECT_TRUE(chosen.insert(name.substr(prefix.size())).second) << "again: " << name;
        }
        EXPECT_EQ(chosen.size(), 250u);
    }
}

TEST_F(RandomImageTest, PatternsIgnoreCaseAndNamesStayWhole) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        const char* expected;  // null: nothing to pick
    };
    // At most one file per case qualifies, so the result is certain although the pick is random.
    // The folders carry photo extensions to show that the name alone is not enough.
    const Case cases[] = {
        {{"Photo.Bmp", "notes.txt", ".hidden.bmp", "bmp"}, {"album.jpg"}, "Photo.Bmp"},
        {{"a photograph with a rather long name.JpG"}, {}, "a photograph with a rather long name.JpG"},
        {{"scan.pcx", "readme"}, {}, "scan.pcx"},
        {{"picture.jpeg", "picture.gif", "x.bmp.txt"}, {"sub.BMP"}, "picture.jpeg"},
        {{"clip.gif", "snap.JPE", "jpe"}, {"sub.jpeg"}, "snap.JPE"},
        {{"screen shot.PNG", "anim.gif"}, {}, "screen shot.PNG"},
        {{"picture.gif", "x.bmp.txt", "y.jpegs"}, {"sub.BMP"}, nullptr},
        {{}, {}, nullptr},
    };
    for (const Case& c : cases) {
        const auto dir = folder_ / "case";
        // The path stays the same from case to case while the files change, so a shuffle
        // remembered for the earlier content must not prevent the next pick.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const auto& f : c.files) Touch(dir / f);
        for (const auto& f : c.folders) std::filesystem::create_directories(dir / f);
        std::string name = dir.string() + "/CHOSEN.BMP";
        const std::string before = name;
        EXPECT_EQ(PickRandomImage(name), c.expected != nullptr);
        // With nothing to pick, the configured name has to come back unchanged.
        EXPECT_EQ(name, c.expected ? dir.string() + "/" + c.expected : before);
    }
}

TEST_F(RandomImageTest, FoldersWithLongNamesBlanksAndUtf8GiveTheWholeName) {
    // Long names used to be cut, so a pick failed on some runs and not on others.
    const auto dir = folder_ / "Meine Bilder" / ("Urlaub in Köln " + std::string(180, 'u')) / "Sommer 2026";
    std::filesystem::create_directories(dir);
    const std::vector<std::string> files = {"Möwe am Strand " + std::string(150, 'm') + ".jpeg",
                                            "Dom bei Nacht.JPG", "Brücke.bmp"};
    for (const auto& f : files) Touch(dir / f);
    DWORD seed = 0;
    // The clock reads seed through a reference, so each assignment in the loop changes the time
    // that the picking code sees.
    platform::SetClock([&] { return seed; });
    std::set<std::string> chosen;
    for (int run = 0; run < 60; ++run) {
        seed = DWORD(run) * 1000003u;  // start times far apart, as runs of the saver are
        std::string name = (dir / "gone.bmp").string();
        ASSERT_TRUE(PickRandomImage(name));
        // A name cut anywhere would not lead to an existing file, so this checks the full path
        // without knowing which photo was picked.
        ASSERT_TRUE(std::filesystem::is_regular_file(name)) << name;
        chosen.insert(name);
    }
    platform::SetClock({});
    EXPECT_EQ(chosen.size(), files.size());
}

TEST_F(RandomImageTest, ABareNameLooksInTheSettingsFolder) {
    Touch(folder_ / "only.pcx");
    std::string name = "FACE.BMP";
    ASSERT_TRUE(PickRandomImage(name));
    // A name given without a folder is answered without one.
    EXPECT_EQ(name, "only.pcx");
}

TEST_F(RandomImageTest, SetUpLoadsThePickedPhoto) {
    const auto photos = folder_ / "pics";
    std::filesystem::create_directories(photos);
    Settings("Objects=1 0\nRandomImage=1\n");
    {
        TMyScrnSavApp warm(kAppName, "");  // copies the default photo into the folder
        warm.InitInstance();
    }
    // The photo is loaded this time, so it must be a real bitmap, and it is the only one in pics,
    // which makes the pick certain.
    std::filesystem::copy_file(folder_ / "FACE.BMP", photos / "chosen.bmp");
    Settings("Objects=1 0\nRandomImage=1\nFileName=" + (photos / "missing.bmp").string() + "\n");
    TMyScrnSavWindow& window = Start();
    EXPECT_EQ(window.Settings().Object, 1);
    EXPECT_EQ(std::string(window.TheWorld()->FileName), (photos / "chosen.bmp").string());
}

TEST_F(RandomImageTest, TheSaverLoadsAPhotoUnderALongPathWithBlanksAndUtf8) {
    Settings("Objects=1 0\n");
    {
        TMyScrnSavApp warm(kAppName, "");  // copies the default photo into the folder
        warm.InitInstance();
    }
    const auto photos = folder_ / "Meine Bilder" / ("Sommer in Köln " + std::string(200, 's')) / "Strand";
    std::filesystem::create_directories(photos);
    const auto photo = photos / "Möwe über dem Meer.bmp";
    std::filesystem::copy_file(folder_ / "FACE.BMP", photo);
    // With 0 the configured file is loaded directly; with 1 it is picked as the only photo of its
    // folder. Both ways must end at the same path.
    for (const char* random : {"0", "1"}) {
        SCOPED_TRACE(random);
        // The blanks around the value must be dropped while those inside the path stay.
        Settings(std::string("Objects=1 0\nRandomImage=") + random + "\nFileName=  " + photo.string() + "  \n");
        TMyScrnSavWindow& window = Start();
        EXPECT_EQ(window.Settings().Object, 1);
        ASSERT_TRUE(window.TheWorld());
        EXPECT_EQ(window.TheWorld()->FileName, photo.string());
        EXPECT_EQ(ReadSettingText("Message", ""), "Successful Load!");
    }
}

}  // namespace
}  // namespace klvr::testing
