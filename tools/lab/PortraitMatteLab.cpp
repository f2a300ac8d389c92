// kiplo-lab portrait-matte PHOTO OUT.png: the portrait matte stored in PHOTO, turned as the photo
// is shown, written as a grey PNG; "no portrait matte" and exit 1 for a photo without a usable one.
#include "lab/PortraitMatteLab.h"

#include "capture/PortraitPicker.h"
#include "lab/Lab.h"

#include <cstdio>

KIPLO_LAB_COMMAND(portraitMatte, "portrait-matte", "PHOTO OUT.png",
                  "the portrait matte stored in a photo, turned as the photo is shown, as a grey PNG")
{
    return kiplo::lab::portraitMatte(args);
}

int kiplo::lab::portraitMatte(const QStringList& args)
{
    if (args.size() != 2)
        return kiplo::lab::usageError("portrait-matte");
    const auto matte = kiplo::capture::PortraitPicker::loadPortraitMatte(args.at(0));
    if (!matte) {
        std::printf("no portrait matte\n");
        return 1;
    }
    if (!matte->bitmap().save(args.at(1), "PNG")) {
        std::printf("cannot write %s\n", args.at(1).toLocal8Bit().constData());
        return 1;
    }
    std::printf("portrait matte %dx%d written to %s\n", matte->bitmap().width(), matte->bitmap().height(),
                args.at(1).toLocal8Bit().constData());
    return 0;
}
