#pragma once
// Factories of the generator's producers. To add a kind of resource, write a producer in its own
// file and list it in allProducers() (Producers.cpp).

#include "Producer.h"

namespace kiplo::resgen {

// Film lookup tables from assets/luts.json.
std::unique_ptr<Producer> makeLutProducer();

// The 8 mm overlay video and its still frame.
std::unique_ptr<Producer> makeOverlayVideoProducer();

// Icons and interface images (src/resources/InterfaceImageNames.h).
std::unique_ptr<Producer> makeInterfaceImageProducer();

// The editors' overlay textures (src/resources/TextureNames.h).
std::unique_ptr<Producer> makeTextureProducer();

// The film series' sample photos (src/resources/FilmNames.h), through the series' tables.
std::unique_ptr<Producer> makeSeriesSampleProducer();

// The classic effect recipe's sample photo (src/resources/RecipeNames.h).
std::unique_ptr<Producer> makeRecipeSampleProducer();

// The print frames: "Post N", "Stories N" and the instant-photo cards
// (src/resources/PrintFrameNames.h).
std::unique_ptr<Producer> makePrintFrameProducer();

// The camera simulator's test photos (src/resources/LensTestImageNames.h).
std::unique_ptr<Producer> makeLensTestPhotoProducer();

// Interface sounds (src/resources/SoundNames.h).
std::unique_ptr<Producer> makeSoundProducer();

// The AI screens' sample portrait, style thumbnails and demo pairs
// (src/resources/AiScreenImageNames.h).
std::unique_ptr<Producer> makeAiScreenImageProducer();

} // namespace kiplo::resgen
