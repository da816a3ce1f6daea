// Declared settings: read with their range and built-in value, checked against their kind, and
// refused when no layer declares them.
#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"
#include "platform/core/settings.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace gv;

namespace {

// Settings of these tests' own, declared once for the process (their keys are nobody else's).
void declareTestSettings() {
    static const bool declared = [] {
        SettingList::instance().declare({
            SettingInfo::whole("test.count", 1, 10, 3, "a count"),
            SettingInfo::number("test.seconds", 0, 2.5, std::nullopt, "seconds, no built-in value"),
            SettingInfo::flag("test.switch", false, "a switch"),
            SettingInfo::text("test.name", std::nullopt, "a name"),
        });
        return true;
    }();
    (void)declared;
}

} // namespace

TEST(Settings, ADeclaredSettingIsItsUsableValueOrItsBuiltInOne) {
    declareTestSettings();
    const struct {
        const char* value; // nullptr: not set
        double read;
        bool logged;
    } cases[] = {
        {nullptr, 3, false}, {"7", 7, false}, {"10", 10, false}, {"11", 3, true},
        {"2.5", 3, true},    {"abc", 3, true}, {"", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        Settings s;
        if (c.value) s.set("test.count", c.value);
        LogCapture log;
        EXPECT_EQ(s.number("test.count"), c.read);
        EXPECT_EQ(log.hasError("test.count"), c.logged);
    }
    Settings s;
    EXPECT_FALSE(s.flag("test.switch"));
    s.set("test.switch", "true");
    EXPECT_TRUE(s.flag("test.switch"));
    EXPECT_EQ(s.text("test.name"), "");
    s.set("test.name", "x y");
    EXPECT_EQ(s.text("test.name"), "x y");

    // Without a built-in value there is nothing to fall back on; a key nobody declares is a fault
    // of the reader.
    EXPECT_THROW(s.number("test.seconds"), GameError);
    s.set("test.seconds", "3");
    EXPECT_THROW(s.number("test.seconds"), GameError);
    s.set("test.seconds", "0.25");
    EXPECT_EQ(s.number("test.seconds"), 0.25);
    EXPECT_THROW(s.text("test.undeclared"), GameError);
}

TEST(Settings, CheckRefusesValuesOfTheWrongKindAndWarnsOfUndeclaredKeys) {
    declareTestSettings();
    Settings s = Settings::defaults();
    EXPECT_EQ(s.get("test.count"), "3") << "the built-in values are the defaults";
    EXPECT_FALSE(s.has("test.seconds"));
    EXPECT_TRUE(s.check().errors.empty());
    s.set("test.count", "0");
    s.set("test.seconds", "x");
    s.set("test.switch", "maybe");
    s.set("log.level", "loud");
    s.set("test.name", "anything");
    s.set("test.nosuch", "1");
    const Settings::Problems p = s.check();
    EXPECT_EQ(p.errors, (std::vector<std::string>{
                            "log.level=loud: not a log level (debug, info, warning or error)",
                            "test.count=0: not in the range 1 to 10",
                            "test.seconds=x: not a number",
                            "test.switch=maybe: not true or false",
                        }));
    EXPECT_EQ(p.warnings, std::vector<std::string>{"unknown setting test.nosuch (nothing reads it)"});
}
