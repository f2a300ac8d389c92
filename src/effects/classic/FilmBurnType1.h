#pragma once
// The texture print of the classic photo editor: a film-burn texture of the bundle screened over
// the whole photo at the process-wide film-burn opacity (core/film/EditorFilmChoices.h).

#include "effects/print/BasicEffectClass.h"

#include <string>

namespace kiplo {

class FilmBurnType1 : public BasicEffectClass {
public:
    // A bundle image name.
    std::string textureName;

    // The texture stretched over the photo, screen-blended at filmBurnOpacity(); the date is not
    // used. The photo itself when the texture is missing or the blend yields nothing.
    gpu::Image apply(const gpu::Image& image, const QDateTime& date) override;
};

} // namespace kiplo
