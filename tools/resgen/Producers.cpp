#include "Producers.h"

namespace kiplo::resgen {

std::vector<std::unique_ptr<Producer>> allProducers()
{
    std::vector<std::unique_ptr<Producer>> list;
    list.push_back(makeLutProducer());
    list.push_back(makeOverlayVideoProducer());
    list.push_back(makeInterfaceImageProducer());
    return list;
}

} // namespace kiplo::resgen
