#include "Producers.h"

namespace kiplo::resgen {

std::vector<std::unique_ptr<Producer>> allProducers()
{
    std::vector<std::unique_ptr<Producer>> list;
    list.push_back(makeLutProducer());
    return list;
}

} // namespace kiplo::resgen
