// The button pictures of the editor, rip and burn windows.
#include "ButtonPictures.h"

#include <memory>

#include "CoolButton.h"
#include "EQBmpBtn.h"

using namespace vcl;

bool LoadButtonPicture(const std::string& name, TPicture& picture) {
    auto bitmap = std::make_unique<TBitmap>();
    LoadSkinBitmap(name, *bitmap);
    if (bitmap->Empty()) return false;
    picture.SetGraphic(std::move(bitmap));
    return true;
}

namespace {

struct TPictureSet {
    TPicture up, down, dis;
    bool Load(const std::string& set) {
        return LoadButtonPicture(set + "Up", up) && LoadButtonPicture(set + "Down", down) &&
               LoadButtonPicture(set + "Dis", dis);
    }
};

// Both kinds of button draw a picture at the face's corner unscaled: the button takes its size.
template <class Button>
bool SetPictures(Button& button, const std::string& set) {
    TPictureSet p;
    if (!p.Load(set)) return false;
    button.SetBounds(button.Left(), button.Top(), p.up.Width(), p.up.Height());
    button.SetUpImage(p.up);
    button.SetDownImage(p.down);
    button.SetDisImage(p.dis);
    return true;
}

}  // namespace

bool SetCoolButtonPictures(TCoolButton& button, const std::string& set) { return SetPictures(button, set); }

bool SetEQBmpButtonPictures(TEQBmpButton& button, const std::string& set) { return SetPictures(button, set); }
