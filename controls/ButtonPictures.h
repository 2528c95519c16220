// The button pictures of the editor, rip and burn windows: skin-type resources drawn at build time, three
// to a set, named set + "Up", set + "Down" and set + "Dis" (normal, pressed, disabled).
#pragma once

#include <string>

#include "vcl/Graphics.h"

class TCoolButton;
class TEQBmpButton;

// Loads one picture; a missing picture leaves it empty and answers false.
bool LoadButtonPicture(const std::string& name, vcl::TPicture& picture);
// Gives the button the three pictures of the set and the size of its normal picture; a set that is
// missing changes nothing and answers false.
bool SetCoolButtonPictures(TCoolButton& button, const std::string& set);
bool SetEQBmpButtonPictures(TEQBmpButton& button, const std::string& set);
