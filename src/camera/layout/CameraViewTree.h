#pragma once
// The camera screen's views, made in code as its view layout would make them: the camera area
// with the preview, the mode panels and their dials, the strips, the side panels (the lens
// picker's area and the white-balance panel with its controller), the left menu's buttons, the
// shutter column and the backdrop. Everything is made once, with the screen, and placed by the
// first layout (MainLayout); the facade wires the buttons.

#include "camera/session/CameraSelectViewController.h"

class QWidget;

namespace kiplo {

class BundleImageView;
class CameraAccess;
struct CameraOutlets;

// Makes the outlets of `screen` into `outlets` and the first focus mark into `focusMark`. The
// white-balance panel sets the camera of `session`; the lens picker's choices go to `lens`.
void buildCameraViewTree(QWidget& screen, CameraOutlets& outlets, BundleImageView*& focusMark, const CameraAccess& session,
                         CameraSelectViewController::Host lens);

} // namespace kiplo
