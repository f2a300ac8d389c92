/*
 * Calls the factories declared in Producers.h once each and hands the caller ownership of the
 * resulting list; a producer left out here is unknown to users of allProducers().
 */
#include "Producers.h"

namespace kiplo::resgen {

std::vector<std::unique_ptr<Producer>> allProducers()
{
    std::vector<std::unique_ptr<Producer>> list;
    list.push_back(makeLutProducer());
    list.push_back(makeOverlayVideoProducer());
    list.push_back(makeInterfaceImageProducer());
    list.push_back(makeTextureProducer());
    list.push_back(makeSeriesSampleProducer());
    list.push_back(makeRecipeSampleProducer());
    list.push_back(makePrintFrameProducer());
    list.push_back(makeLensTestPhotoProducer());
    list.push_back(makeSoundProducer());
    list.push_back(makeAiScreenImageProducer());
    return list;
}

} // namespace kiplo::resgen
