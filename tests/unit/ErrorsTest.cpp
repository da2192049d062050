/*
 * Checks the text DisplayError writes for a code, character for character, and the message table
 * itself. Each code is printed to the real stdout, which the test captures, so the prefix, the
 * number and the line end are all compared. The second test reads ErrorString directly and fixes
 * MaxError, so raising MaxError breaks both tests until they are updated.
 */
#include <gtest/gtest.h>

#include <string>

#include "Errors.h"

namespace {

struct DisplayCase {
  std::uint32_t Code;
  const char* Printed;
};

TEST(DisplayError, PrintsEachCodeInItsForm)
{
  // Codes 12 and 17 and the invalid-number text end without a newline, and adding one would fail
  // the comparison. 60 and $FFFFFFFF lie past the table, while 0 and 47 lie inside it and still
  // print as invalid.
  const DisplayCase Cases[] = {
      {0, "Invalid Error Number"},
      {47, "Invalid Error Number"},
      {48, "Error:(48) Bad Method for -sum option\n"},
      {52, "Error:(52) -sum Place Holds Data\n"},
      {53, "Error:(53) -ihex and -bin Can't Be Used With -ob\n"},
      {0xFFFFFFFFu, "Invalid Error Number"},
      {5, "Error:(5) S-Record Block Size Must Be 8 < BlkSize < 251\n"},
      {8, "Error:(8) Can't Open Input File\n"},
      {12, "Error:(12) Must Specify A Memory Map Before the -es Option"},
      {17, "Error:(17) Bad Hex Data for -es option"},
      {25, "Error:(25) -cl option specified more than once\n"},
      {28, "Error:(28) Differences In the Input Files Was Detected. See Output File For Details\n"},
      {29, "Error:(29) No Difference In the Input Files Was Detected\n"},
      {30, "Error:(30) S-Record Shorter Than Its Byte Count\n"},
      {31, "Error:(31) Error Writing Output File\n"},
      {32, "Error:(32) -ob Option Can't Address Memory Above $3FFFFF\n"},
      {33, "Error:(33) Unknown Option\n"},
      {34, "Error:(34) Report File Is An Input File\n"},
      {35, "Error:(35) Bad Hex Page Number for -lfp option\n"},
      {39, "Error:(39) Input File Ends Without A Termination Record\n"},
      {40, "Error:(40) No S-Records In Input File\n"},
      {41, "Error:(41) Records Overwrite Data With Different Values\n"},
      {42, "Error:(42) Bad Address Range for -win option\n"},
      {43, "Error:(43) Bad Hex Page Number for -win option\n"},
      {44, "Error:(44) Bad Hex Output Offset for -oo option\n"},
      {45, "Error:(45) -oo Option Can't Be Used With -ob\n"},
      {46, "Error:(46) -oo Offset Moves The Map Past $FFFFFFFF\n"},
      {54, "Error:(54) Page $00 Can't Be Written Banked Under -win\n"},
      {55, "Error:(55) -lp Moves Window Data Onto Other Data\n"},
      {56, "Error:(56) Bad ELF File\n"},
      {57, "Error:(57) Bad Range for -exclude option\n"},
      {58, "Error:(58) Bad Text for -header option\n"},
      {59, "Error:(59) Bad Address for -start option\n"},
      {60, "Invalid Error Number"},
  };
  for (const DisplayCase& Case : Cases) {
    // The capture must start before the call and ends when the text is fetched. Googletest allows
    // one capture of stdout at a time, so each code gets its own.
    testing::internal::CaptureStdout();
    DisplayError(Case.Code, stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Case.Printed) << "code " << Case.Code;
  }
}

TEST(DisplayError, TableHoldsEveryCode)
{
  // MaxError is one past the highest code: 59 is the last with a message.
  EXPECT_EQ(MaxError, 60);
  // Entry 0 is an empty string, not a null pointer as entry 47 is.
  EXPECT_STREQ(ErrorString[0], "");
  // 47 has no message.
  for (int Code = 1; Code < MaxError; ++Code)
    if (Code != 47)
      EXPECT_GT(std::string(ErrorString[Code]).size(), 10u) << Code;
    else
      EXPECT_EQ(ErrorString[Code], nullptr) << Code;
}

}  // namespace
