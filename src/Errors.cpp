/*
 * Holds the message text of each error code and prints it. The code is the index into the table,
 * so the table and the enum in Errors.h must grow together. DisplayError here and MessageOf in
 * Diagnostics.cpp both test a code against MaxError and for a null entry before they use the text.
 */
#include "Errors.h"

#include <cstdio>

// Position is meaning: an entry inserted or removed in the middle would give each later code a
// neighbour's message. So the unraised code 10 keeps its text and 47 holds a null pointer. Entries
// 12 and 17 end without a line break, so a reader can't count on one.
const char* const ErrorString[] = {
    "",
    "Bad option or more than one input file specified\n",
    "-s2 option specified more than once\n",
    "Reformat option specified more than once\n",
    "End Address less than Start Address\n",
    "S-Record Block Size Must Be 8 < BlkSize < 251\n",
    "Input file not specified\n",
    "Can't Open Output File\n",
    "Can't Open Input File\n",
    "S-Record Data Not In Specified Memory Map\n",
    "Must Specify A Memory Map Before the -rf Option\n",
    "Must Specify A Memory Map Before the -f Option\n",
    "Must Specify A Memory Map Before the -es Option",
    "Bad Hex Start Address for -m option\n",
    "Bad Hex End Address for -m option\n",
    "Bad Decimal Block Size for -m option\n",
    "Bad Hex Fill Data for -f option\n",
    "Bad Hex Data for -es option",
    "Must Specify A Memory Map Before the -of Option\n",
    "Bad Hex Load Offset Address for -of option\n",
    "-b Option May Only Be Used When Converting Banked S-Records\n",
    "Bad Number of 16K banks\n",
    "Bad Hex PPAGE Base Value\n",
    "Invalid Bank Load Address\n",
    "Out of memory\n",
    "-cl option specified more than once\n",
    "-cb option specified more than once\n",
    "-cl & -cb options can't be used at the same time\n",
    "Differences In the Input Files Was Detected. See Output File For Details\n",
    "No Difference In the Input Files Was Detected\n",
    "S-Record Shorter Than Its Byte Count\n",
    "Error Writing Output File\n",
    "-ob Option Can't Address Memory Above $3FFFFF\n",
    "Unknown Option\n",
    "Report File Is An Input File\n",
    "Bad Hex Page Number for -lfp option\n",
    "Malformed S-Record\n",
    "S-Record Checksum Error\n",
    "No Data Records In Input File\n",
    "Input File Ends Without A Termination Record\n",
    "No S-Records In Input File\n",
    "Records Overwrite Data With Different Values\n",
    "Bad Address Range for -win option\n",
    "Bad Hex Page Number for -win option\n",
    "Bad Hex Output Offset for -oo option\n",
    "-oo Option Can't Be Used With -ob\n",
    "-oo Offset Moves The Map Past $FFFFFFFF\n",
    nullptr,  // 47
    "Bad Method for -sum option\n",
    "Bad Address for -sum option\n",
    "-sum Range Outside the Map\n",
    "-sum Value Overlaps a Range or Value\n",
    "-sum Place Holds Data\n",
    "-ihex and -bin Can't Be Used With -ob\n",
    "Page $00 Can't Be Written Banked Under -win\n",
    "-lp Moves Window Data Onto Other Data\n",
    "Bad ELF File\n",
    "Bad Range for -exclude option\n",
    "Bad Text for -header option\n",
    "Bad Address for -start option\n",
};

// Checks the number of entries alone: codes 0 to 59 need 60. Two swapped messages would still
// compile.
static_assert(sizeof ErrorString / sizeof ErrorString[0] == ErrLastCode + 1, "one message for every code");

// One past the highest code, 60 here, so a valid code is tested with "less than".
const std::int32_t MaxError = static_cast<std::int32_t>(sizeof ErrorString / sizeof ErrorString[0]);
const char* const BadError = "Invalid Error Number";

// Code 0 gets BadError although the table has an entry for it, unlike in MessageOf. The range is
// tested before the table is read, so 60 never indexes past its end.
void DisplayError(std::uint32_t ErrorNumber, std::FILE* Out)
{
  if (ErrorNumber >= 1 && ErrorNumber < static_cast<std::uint32_t>(MaxError) && ErrorString[ErrorNumber] != nullptr)
    std::fprintf(Out, "Error:(%u) %s", static_cast<unsigned>(ErrorNumber), ErrorString[ErrorNumber]);
  else
    std::fprintf(Out, "%s", BadError);
}
