#pragma once
// The portrait edit's option table and the instruction it composes: chosen attributes of a
// person's portrait (gender, age, hair, expression, style, background …) and an optional free
// text become one instruction for the generative-image service, which keeps the person's
// identity. The table is made once on first use and read-only after; builders and the table may
// be used from any thread.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kiplo {

struct BilingualLabel {
    std::string en;
    std::string zh;
};

struct ControlOption {
    BilingualLabel label;
    // What a selection stores; empty: no change.
    std::string value;
};

struct ControlCategory {
    // The key under which a selection stores its value.
    std::string id;
    BilingualLabel name;
    // "Default" (empty value) first.
    std::vector<ControlOption> options;

    // The first option with this value, none when no option has it.
    const ControlOption* option(const std::string& value) const;
    // Its index, none when no option has it.
    std::optional<std::size_t> row(const std::string& value) const;
};

struct ControlGroup {
    BilingualLabel name;
    std::vector<ControlCategory> controls;
};

// Category id → option value, at most one per category; an absent or empty value asks for no
// change.
using BananaFaceSelection = std::map<std::string, std::string>;

// The three groups, thirteen categories and 93 options, in order.
const std::vector<ControlGroup>& bananaFaceControlGroups();
// The category with this id, none for an unknown one.
const ControlCategory* bananaFaceCategory(const std::string& id);

class BananaFacePromptBuilder {
public:
    // Picks an index below `count` (count > 0).
    using RandomIndex = std::function<std::size_t(std::size_t count)>;

    static constexpr const char* kEnhanceOnly =
        "Slightly enhance the quality and realism of this portrait. CRUCIAL: Preserve the person's identity, "
        "likeness, and all existing features with the highest fidelity. Do not make any creative changes. Your "
        "response MUST be the edited image ONLY. Do not output any text.";
    static constexpr const char* kOpening =
        "Meticulously edit the provided portrait. CRUCIAL: Preserve the person's fundamental identity, likeness, and "
        "facial structure with the highest possible fidelity. Apply ONLY the following changes:\n\n";
    static constexpr const char* kClosing =
        "\n\nAll other details must remain identical. Your response MUST be the edited image ONLY. Do not output any "
        "text.";

    BananaFacePromptBuilder() : controlGroups(bananaFaceControlGroups()) {}

    const std::vector<ControlGroup>& controlGroups;

    // (group's English name, "Category: Label" lines), in table order; groups without a change
    // left out. Unknown keys and values no option has are ignored.
    std::vector<std::pair<std::string, std::vector<std::string>>>
    collectSelectedChanges(const BananaFaceSelection& selection) const;
    // The whole instruction; `supplementary` (kept exactly as given) counts when it has a
    // character. Nothing that applies: the enhance-only instruction.
    std::string buildPrompt(const BananaFaceSelection& selection,
                            const std::optional<std::string>& supplementary = std::nullopt) const;
    // A non-default option of every category, drawn by `random` (the system's random source when
    // none is given).
    BananaFaceSelection randomOptions(const RandomIndex& random = {}) const;
};

} // namespace kiplo
