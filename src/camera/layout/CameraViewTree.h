#pragma once
// The camera screen's views, made in code as its view layout would make them: the camera area
// with the preview, the mode panels and their dials, the strips, the side panels (the lens
// picker's area and the white-balance panel with its controller), the left menu's buttons, the
// shutter column and the backdrop. Everything is made once, with the screen, and placed by the
// first layout (MainLayout); buttons whose actions belong to later parts stay unwired here.

namespace kiplo {

class ViewController;
class WhiteBalanceController;

// Makes the outlets of `screen` and returns the white-balance panel's controller (in WBPanel;
// its view loads with the screen's).
WhiteBalanceController* buildCameraViewTree(ViewController& screen);

} // namespace kiplo
