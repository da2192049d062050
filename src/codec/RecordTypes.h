// What the type character of an S-record says about its address field.
#pragma once

// The address bytes of a record type: S0, S1, S5 and S9 carry 2, S2, S6 and
// S8 carry 3, S3 and S7 carry 4 (an S2 record of a banked file: the page
// byte and a 16-bit address). 0 for S4 and anything that is no type digit.
constexpr unsigned RecordAddressBytes(char Type)
{
  switch (Type) {
  case '0':
  case '1':
  case '5':
  case '9':
    return 2;
  case '2':
  case '6':
  case '8':
    return 3;
  case '3':
  case '7':
    return 4;
  default:
    return 0;
  }
}
