// The full-screen saver window: the general one that turns input into a close request, and this
// program's, which loads the photo into a World and animates it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "settings/settings.h"
#include "engine/object_loader.h"
#include "engine/world.h"
#include "platform/ui/framework.h"
#include "shell/photo_change.h"
#include "shell/things.h"

namespace klvr {

// Set when mouse movement has posted a close request.
extern int16_t ClosePosted;

class TScrnSavWindow : public TFrameWindow {
public:
    TScrnSavWindow(TWindow* parent, const char* title, void* module);
    ~TScrnSavWindow() override;

    void GetWindowClass(WNDCLASS& wndClass) override;
    const char* GetClassName() override { return "WindowsScreenSaverClass"; }
    void SetupWindow() override;
    virtual void StepAnimation() {}

    POINT LastMousePos = {0, 0};
    int16_t SavedCursorCount = 0;
    HCURSOR SavedCursor = nullptr;

protected:
    LRESULT EvMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT EvButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT EvKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT EvActivate(WPARAM wParam, LPARAM lParam);
    LRESULT EvActivateApp(WPARAM wParam, LPARAM lParam);
    LRESULT EvSysCommand(WPARAM wParam, LPARAM lParam);

    KLVR_DECLARE_RESPONSE_TABLE(TScrnSavWindow);
};

inline constexpr int kThingSlots = 900;
inline constexpr int kLiveThings = 600;
inline constexpr int kMaxMakers = 8;

class TMyScrnSavWindow : public TScrnSavWindow {
public:
    TMyScrnSavWindow(TWindow* parent, const char* title, void* module);
    ~TMyScrnSavWindow() override;

    void GetWindowClass(WNDCLASS& wndClass) override;
    const char* GetClassName() override { return "ScreenSaver.Kelvaroon"; }
    void SetupWindow() override;
    bool CanClose() override;
    void StepAnimation() override;

    std::array<std::unique_ptr<TScreenThing>, kThingSlots> Things;
    std::array<ThingMaker, kMaxMakers> Makers = {};
    int16_t ScreenWidth = 0, ScreenHeight = 0;
    int16_t ObjectWidth = 0, ObjectHeight = 0;
    int16_t SizeStep = 18;
    int16_t Head = 0;
    int16_t Tail = -kLiveThings;
    int16_t MakerCount = 0;
    SaverSettings Settings;
    int16_t ExtentA = 0, ExtentB = 0;
    float StepX = 0.0f, StepY = 0.0f, ZoomStep = 25.0f;
    float RollStep = -0.02f, PitchStep = -0.02f, YawStep = 0.02f;
    uint16_t CameraMode = 0;
    std::unique_ptr<World> TheWorld;
    // The photo's load while it runs off the event thread; nothing else steps until it is in.
    ObjectLoader Loader;

    // True while the object's load has not been installed.
    bool Loading() const { return loading_; }
    // With "ChangeEvery": the next photo, picked and loaded while the object moves.
    std::unique_ptr<PhotoChanger> Changer;

private:
    // Puts the finished load into the World and sets the view: the end of set-up.
    void FinishLoad(LoadedObject loaded);
    void ObjectStep(HDC dc);
    bool loading_ = false;
    HCURSOR cursorBeforeLoad_ = nullptr;
    void SparkleStep(HDC dc);
};

// Replaces `name` by the next photo of its folder's shuffle (with the subfolders when asked); false
// (name kept) when the folder holds none.
bool PickRandomImage(std::string& name, bool subfolders = false);

}  // namespace klvr
