// The print sheet of kiplo-lab contact-sheet --prints.

#include "lab/PrintSheet.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintSheet, AnUnwritablePathFailsBeforeRendering)
{
    QString error;
    EXPECT_FALSE(kiplo::lab::writePrintSheet("/nonexistent-folder/prints.png", QDate(2026, 3, 7), &error));
    EXPECT_TRUE(error.contains("Cannot write")) << error.toStdString();
}

} // namespace
