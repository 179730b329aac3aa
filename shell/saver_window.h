// The full-screen saver window: the general one that turns input into a close request, and this
// program's, which loads the photo into a World and animates it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "engine/object_loader.h"
#include "engine/world.h"
#include "platform/ui/framework.h"
#include "shell/animation.h"
#include "shell/photo_change.h"
#include "shell/things.h"

namespace klvr {

class TScrnSavWindow : public TFrameWindow {
public:
    TScrnSavWindow(TWindow* parent, const char* title, void* module);
    ~TScrnSavWindow() override;

    void GetWindowClass(WNDCLASS& wndClass) override;
    const char* GetClassName() override { return "WindowsScreenSaverClass"; }
    void SetupWindow() override;
    virtual void StepAnimation() {}

    // Where the pointer was at the last move heard (at set-up: where it was then).
    POINT LastMousePos() const { return lastMousePos_; }
    // The cursor's show count and the cursor before the saver hid it, given back at destruction.
    int16_t SavedCursorCount() const { return savedCursorCount_; }
    HCURSOR SavedCursor() const { return savedCursor_; }
    // Set when mouse movement has posted a close request; the next move only takes the new position.
    bool ClosePosted() const { return closePosted_; }

protected:
    LRESULT EvMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT EvButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT EvKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT EvActivate(WPARAM wParam, LPARAM lParam);
    LRESULT EvActivateApp(WPARAM wParam, LPARAM lParam);
    LRESULT EvSysCommand(WPARAM wParam, LPARAM lParam);

    KLVR_DECLARE_RESPONSE_TABLE(TScrnSavWindow);

private:
    POINT lastMousePos_ = {0, 0};
    int16_t savedCursorCount_ = 0;
    HCURSOR savedCursor_ = nullptr;
    bool closePosted_ = false;
};

inline constexpr int kThingSlots = 900;
inline constexpr int kLiveThings = 600;
inline constexpr int kMaxMakers = 8;
// How long set-up waits for the photo before it lets the load run on between frames.
inline constexpr int kLoadWaitAtSetUpMs = 250;
// A new photo while the saver runs comes through black: its colours fade out over this many object
// steps, the new photo goes in at black, and its colours fade in over as many.
inline constexpr int kFadeSteps = 8;

class TMyScrnSavWindow : public TScrnSavWindow {
public:
    TMyScrnSavWindow(TWindow* parent, const char* title, void* module);
    ~TMyScrnSavWindow() override;

    void GetWindowClass(WNDCLASS& wndClass) override;
    const char* GetClassName() override { return "ScreenSaver.Kelvaroon"; }
    void SetupWindow() override;
    bool CanClose() override;
    void StepAnimation() override;

    // What the window runs with: its settings (Object is cleared once the object cannot be shown) and
    // World (null when there is no object).
    const SaverSettings& Settings() const { return settings_; }
    World* TheWorld() const { return world_.get(); }
    int16_t ScreenWidth() const { return screenWidth_; }
    int16_t ScreenHeight() const { return screenHeight_; }
    int16_t ObjectWidth() const { return objectWidth_; }
    int16_t ObjectHeight() const { return objectHeight_; }
    int16_t SizeStep() const { return sizeStep_; }
    const Animation& Animated() const { return animation_; }
    Animation& Animated() { return animation_; }

    // The sparkles: a ring of kThingSlots slots, the newest made at Head, the oldest of the kLiveThings
    // shown taken back at Tail (negative until that many are shown).
    int16_t Head() const { return head_; }
    int16_t Tail() const { return tail_; }
    int16_t MakerCount() const { return makerCount_; }
    const TScreenThing* Thing(int slot) const { return things_[size_t(slot)].get(); }

    // True while the object's load has not been installed.
    bool Loading() const { return loading_; }
    // With "ChangeEvery": the next photo, picked and loaded while the object moves (null without).
    const PhotoChanger* Changer() const { return changer_.get(); }
    // The photos the start's random pick tried, in order; the last is the one shown when it loaded.
    const std::vector<std::string>& PhotosTried() const { return tried_; }
    // A new photo on its way through black: the old one fading out or the new one fading in.
    bool Fading() const { return fade_ != Fade::None; }

private:
    enum class Fade { None, Out, In };

    void LoadTheObject();
    // Starts the load of the World's photo; the finished load when it ended within `wait`.
    std::optional<LoadedObject> StartLoad(std::chrono::milliseconds wait);
    // After a picked photo did not load: the next of the shuffle becomes the World's photo, while
    // the start has tries left. False when there is none to try.
    bool NextPhotoToTry();
    // Puts the finished load into the World and sets the view: the end of set-up.
    void FinishLoad(LoadedObject loaded);
    // One object step of a change of photo; true when the new photo went in just before this frame.
    bool ChangeStep();
    // What the changer handed over: a photo to fade in, or a failure that keeps the photo shown.
    void TakeChange(NewPhoto photo);
    void ReportChange(const ObjectLoad& load);
    void ObjectStep(HDC dc);
    void SparkleStep(HDC dc);

    std::array<std::unique_ptr<TScreenThing>, kThingSlots> things_;
    std::array<ThingMaker, kMaxMakers> makers_ = {};
    int16_t screenWidth_ = 0, screenHeight_ = 0;
    int16_t objectWidth_ = 0, objectHeight_ = 0;
    int16_t sizeStep_ = 18;
    int16_t head_ = 0;
    int16_t tail_ = -kLiveThings;
    int16_t makerCount_ = 0;
    SaverSettings settings_;
    Animation animation_;
    std::unique_ptr<World> world_;
    // The photo's load while it runs off the event thread; nothing else steps until it is in.
    ObjectLoader loader_;
    bool loading_ = false;
    HCURSOR cursorBeforeLoad_ = nullptr;
    std::unique_ptr<PhotoChanger> changer_;
    int startTriesLeft_ = 0;
    int startPicksLeft_ = 0;
    std::vector<std::string> tried_;
    std::optional<NewPhoto> incoming_;  // loaded, waiting for the screen to go black
    Fade fade_ = Fade::None;
    int brightness_ = kFadeSteps;  // in fade steps
};

// Replaces `name` by the next photo of its folder's shuffle (with the subfolders when asked); false
// (name kept) when the folder holds none. `photos` receives the number of photos in the library.
bool PickRandomImage(std::string& name, bool subfolders = false, uint64_t* photos = nullptr);

}  // namespace klvr
