/*
 * Checks, case by case, how a colour scheme value received over D-Bus becomes a light or dark
 * appearance.
 */
#include "ui/backend_qt/portal_appearance.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

// Adds one D-Bus variant layer; calling it twice gives the doubly wrapped form.
QVariant wrapped(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

TEST(PortalAppearance, OnlyADarkPreferenceOfTheRightTypeIsDark) {
    struct Case {
        const char* name;
        QVariant value;
        Appearance expected;
    };
    // After unwrapping, only an unsigned 1 means dark. The text "1" could be converted to that
    // number, yet it must count as light.
    const Case cases[] = {
        {"prefers dark", QVariant(1u), Appearance::dark},
        {"prefers light", QVariant(2u), Appearance::light},
        {"no preference", QVariant(0u), Appearance::light},
        {"as the signal sends it", wrapped(QVariant(1u)), Appearance::dark},
        {"as Read answers it", wrapped(wrapped(QVariant(1u))), Appearance::dark},
        {"a text", QVariant(QStringLiteral("1")), Appearance::light},
        {"nothing", QVariant(), Appearance::light},
        {"an unknown value", QVariant(77u), Appearance::light},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appearance_from_color_scheme(c.value), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ui::backend_qt
