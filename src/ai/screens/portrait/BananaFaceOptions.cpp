/*
 * Holds the fixed table of portrait attributes and turns choices from it into instruction text. A
 * selection maps a category id to an option value, so ids and values tie the table, the lookups
 * and the builder together, while the English labels are what reaches the text. The builder walks
 * the table and looks each category up in the selection, which gives the output its order; the
 * random draw walks the same table to fill a new selection.
 */
#include "ai/screens/portrait/BananaFaceOptions.h"

#include <random>

namespace kiplo {

namespace {

// An option whose value is its English label.
ControlOption same(const char* en, const char* zh) { return {{en, zh}, en}; }
// For an option whose stored value differs from its label. The Korean row stores "South Korean",
// and lookups match that value, yet the composed line reads "Nationality: Korean" because it
// prints the label.
ControlOption valued(const char* en, const char* zh, const char* value) { return {{en, zh}, value}; }

ControlCategory category(const char* id, const char* en, const char* zh, std::vector<ControlOption> options)
{
    // Puts the empty value at index 0, so the given options move up by one: in gender, Man is row
    // 1 and Woman row 2. An empty value therefore finds row 0.
    options.insert(options.begin(), ControlOption{{"Default", "默认"}, ""});
    return {id, {en, zh}, std::move(options)};
}

std::vector<ControlGroup> makeTable()
{
    // The order here is the order of the composed text. An id renamed here no longer matches
    // selections stored under the old one, which are then ignored without an error.
    return {
        {{"Character", "角色"},
         {
             category("gender", "Gender", "🚻 性别", {same("Man", "男性"), same("Woman", "女性")}),
             category("age", "Age", "🧑 年龄",
                      {valued("Teenager (13-19)", "青少年 (13-19)", "Teenager"),
                       valued("Young Adult (20-29)", "青年 (20-29)", "Young Adult"),
                       valued("Mid-Young Adult (30-49)", "中青年 (30-49)", "Mid-Young Adult"),
                       valued("Middle-aged Adult (50-69)", "中老年 (50-69)", "Middle-aged Adult"),
                       valued("Senior (70+)", "老年 (70+)", "Senior")}),
             category("nationality", "Nationality", "🌍 种族",
                      {same("Chinese", "中国人"), valued("Korean", "韩国人", "South Korean"), same("Japanese", "日本人"),
                       same("American", "美国人"), same("British", "英国人"), same("French", "法国人"),
                       same("German", "德国人"), same("Italian", "意大利人"), same("Spanish", "西班牙人"),
                       same("Russian", "俄罗斯人")}),
             category("body_weight", "Body Weight", "💪 体重",
                      {same("Underweight", "瘦"), same("Normal weight", "正常"), same("Overweight", "超重"),
                       same("Obese", "肥胖")}),
             category("face_shape", "Face Shape", "😊 脸型",
                      {same("Oval", "椭圆形"), same("Round", "圆形"), same("Square", "方形"),
                       same("Heart-shaped", "心形"), same("Long", "长形")}),
             category("expression", "Expression", "😀 表情",
                      {same("Happy", "开心"), same("Sad", "伤心"), same("Angry", "生气"), same("Surprised", "惊讶"),
                       same("Serious", "严肃"), same("Calm", "冷静")}),
             category("hair_style", "Hairstyle", "💇 发型",
                      {same("Bob cut", "波波头"), same("Long hair", "长发"), same("Short hair", "短发"),
                       same("Pixie cut", "精灵短发"), same("Buzz cut", "寸头")}),
             category("hair_color", "Hair Color", "🎨 发色",
                      {same("Black", "黑色"), same("Brown", "棕色"), same("Blonde", "金色"), same("Red", "红色"),
                       same("Gray", "灰色")}),
         }},
        {{"Style", "风格"},
         {
             category("artistic_style", "Artistic Style", "🎨 艺术风格",
                      {same("Realistic", "写实"), same("Illustration", "插画"), same("Cartoon", "卡通"),
                       same("Anime", "动漫"), same("Watercolor", "水彩画"), same("Oil Painting", "油画"),
                       same("Sketch", "素描"), same("Digital Art", "数字艺术"), same("Pop Art", "波普艺术"),
                       same("Vintage", "复古")}),
             category("color_tone", "Color Tone", "🎨 色调",
                      {same("Warm", "暖色调"), same("Cool", "冷色调"), same("Vibrant", "鲜艳"), same("Muted", "柔和"),
                       same("Monochrome", "单色"), same("Sepia", "褐色"), same("Pastel", "粉彩")}),
             category("mood", "Mood", "🎭 氛围",
                      {same("Cheerful", "欢快"), same("Dramatic", "戏剧性"), same("Mysterious", "神秘"),
                       same("Romantic", "浪漫"), same("Dark", "黑暗"), same("Dreamy", "梦幻"), same("Energetic", "活力")}),
         }},
        {{"Background", "背景"},
         {
             category("background", "Background Type", "🏞️ 背景类型",
                      {same("Nature", "自然"), same("Urban", "城市"), same("Indoor", "室内"), same("Studio", "工作室"),
                       same("Abstract", "抽象"), same("Solid Color", "纯色"), same("Gradient", "渐变"),
                       same("Fantasy", "幻想")}),
             category("background_effect", "Background Effect", "✨ 背景效果",
                      {same("Blur", "模糊"), same("Bokeh", "光斑"), same("Motion Blur", "动态模糊"),
                       same("Vignette", "暗角"), same("Light Rays", "光线"), same("Particles", "粒子")}),
         }},
    };
}

} // namespace

const ControlOption* ControlCategory::option(const std::string& value) const
{
    // Goes through row() so both lookups agree on the first match. The pointer leads into options
    // and holds until that vector is changed or destroyed.
    const auto row = this->row(value);
    return row ? &options[*row] : nullptr;
}

std::optional<std::size_t> ControlCategory::row(const std::string& value) const
{
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].value == value)
            return i;
    return std::nullopt;
}

const std::vector<ControlGroup>& bananaFaceControlGroups()
{
    // Immutable once made; the language makes the first use thread-safe.
    static const std::vector<ControlGroup> table = makeTable();
    return table;
}

const ControlCategory* bananaFaceCategory(const std::string& id)
{
    // The pointer leads into the static table, so callers may keep it without copying the
    // category.
    for (const ControlGroup& group : bananaFaceControlGroups())
        for (const ControlCategory& c : group.controls)
            if (c.id == id)
                return &c;
    return nullptr;
}

std::vector<std::pair<std::string, std::vector<std::string>>>
BananaFacePromptBuilder::collectSelectedChanges(const BananaFaceSelection& selection) const
{
    std::vector<std::pair<std::string, std::vector<std::string>>> changes;
    if (selection.empty())
        return changes;
    for (const ControlGroup& group : controlGroups) {
        std::vector<std::string> lines;
        for (const ControlCategory& c : group.controls) {
            const auto chosen = selection.find(c.id);
            // The empty check matters: an empty value would match the Default option and add a
            // line such as "Gender: Default" to the instruction.
            if (chosen == selection.end() || chosen->second.empty())
                continue;
            if (const ControlOption* option = c.option(chosen->second))
                lines.push_back(c.name.en + ": " + option->label.en);
        }
        if (!lines.empty())
            changes.emplace_back(group.name.en, std::move(lines));
    }
    return changes;
}

std::string BananaFacePromptBuilder::buildPrompt(const BananaFaceSelection& selection,
                                                 const std::optional<std::string>& supplementary) const
{
    std::string body;
    for (const auto& [group, lines] : collectSelectedChanges(selection)) {
        // Blank lines go only between sections, since the opening text already ends with one and
        // the closing text begins with one.
        if (!body.empty())
            body += "\n\n";
        body += "**" + group + " Changes:**\n";
        // The line break precedes every item but the first, so a section ends without one and the
        // next separator yields exactly one blank line.
        for (std::size_t i = 0; i < lines.size(); ++i)
            body += (i ? "\n- " : "- ") + lines[i];
    }
    // Spaces alone count as text. With Man chosen and the text "smile", the body holds a Character
    // section with "- Gender: Man", then the additional section with "- smile".
    if (supplementary && !supplementary->empty()) {
        if (!body.empty())
            body += "\n\n";
        body += "**Additional Instructions:**\n- " + *supplementary;
    }
    // Also reached when a selection holds nothing but defaults, unknown ids or unknown values.
    if (body.empty())
        return kEnhanceOnly;
    return kOpening + body + kClosing;
}

BananaFaceSelection BananaFacePromptBuilder::randomOptions(const RandomIndex& random) const
{
    std::random_device device;
    const auto pick = [&](std::size_t count) {
        // The remainder keeps a caller's number in range: 5 for a count of 2 becomes 1.
        if (random)
            return random(count) % count;
        // Both bounds are inclusive, hence count - 1; a count of 0 would wrap around, which the
        // check on choices below prevents.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(device);
    };
    BananaFaceSelection selection;
    for (const ControlGroup& group : controlGroups)
        for (const ControlCategory& c : group.controls) {
            // Leaves out Default, so an index here is one below the wheel row: 0 in gender is Man,
            // which is row 1.
            std::vector<const ControlOption*> choices;
            for (const ControlOption& o : c.options)
                if (!o.value.empty())
                    choices.push_back(&o);
            if (!choices.empty())
                selection[c.id] = choices[pick(choices.size())]->value;
        }
    return selection;
}

} // namespace kiplo
