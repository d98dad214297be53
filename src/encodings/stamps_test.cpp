/*
 * Checks the time and date texts and the two length-prefixed stamps against fixed clock readings,
 * so the results do not depend on when the tests run. The helpers build a full reading from just
 * the part a case varies, and tables run through the edges of rounding and of the year shift.
 */
#include "encodings/stamps.h"

#include <gtest/gtest.h>

#include <string>

#include "base/clock.h"

namespace korvalin {
namespace {

ClockReading reading(int year, int month, int day, int hour, int minute, int second,
                     int hundredths) {
  ClockReading now;
  now.year = year;
  now.month = month;
  now.day = day;
  now.hour = hour;
  now.minute = minute;
  now.second = second;
  now.hundredths = hundredths;
  return now;
}

// The date is arbitrary: the time text uses only hour, minute, second and hundredths.
ClockReading timeOfDay(int hour, int minute, int second, int hundredths) {
  return reading(1994, 3, 7, hour, minute, second, hundredths);
}

ClockReading date(int year, int month, int day) { return reading(year, month, day, 12, 0, 0, 0); }

TEST(StampsTest, TimeTextIsRoundedToTheNearestSecond) {
  const struct {
    ClockReading now;
    const char* text;
  } cases[] = {
      {timeOfDay(14, 3, 27, 20), "14:03:27"},
      {timeOfDay(7, 5, 9, 0), "07:05:09"},
      {timeOfDay(0, 0, 0, 0), "00:00:00"},
      {timeOfDay(9, 5, 3, 49), "09:05:03"},
      {timeOfDay(9, 5, 3, 50), "09:05:04"},
      {timeOfDay(9, 59, 59, 50), "10:00:00"},
      {timeOfDay(23, 58, 59, 99), "23:59:00"},
      {timeOfDay(23, 59, 59, 49), "23:59:59"},
      // The last half second of the day does not round into hour 24.
      {timeOfDay(23, 59, 59, 50), "23:59:59"},
      {timeOfDay(23, 59, 59, 99), "23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clockTimeText(c.now), c.text) << c.text;
  }
}

TEST(StampsTest, DateTextHasTwoDigitMonthAndDayAndFourDigitYear) {
  EXPECT_EQ(clockDateText(date(1994, 3, 7)), "03-07-1994");
  EXPECT_EQ(clockDateText(date(2024, 12, 31)), "12-31-2024");
}

TEST(StampsTest, TimeStampIsTheLengthByteTheTimeAndThreeBlanks) {
  const std::string stamp = makeTimeStamp(timeOfDay(14, 3, 27, 20));
  // The literal is split because a hex escape takes in the hex digits that follow it: joined, the
  // 1 and 4 of the hour would become part of the escape.
  EXPECT_EQ(stamp,
            "\x08"
            "14:03:27   ");
  EXPECT_EQ(stamp.size(), 12U);
}

// The shift wraps at the century: 1987 + 12 = 1999 gives 99, while 1988 + 12 = 2000 gives 00. The
// leap day of 2000 stays 02/29 because only the year is changed.
TEST(StampsTest, DateStampShiftsOnlyTheYear) {
  const struct {
    ClockReading now;
    const char* text;
  } cases[] = {
      {date(1994, 3, 7), "03/07/06"},   {date(2024, 12, 31), "12/31/36"},
      {date(2000, 2, 29), "02/29/12"},  {date(1980, 1, 1), "01/01/92"},
      {date(1987, 6, 15), "06/15/99"},  {date(1988, 6, 15), "06/15/00"},
      {date(2088, 1, 1), "01/01/00"},   {date(2090, 7, 4), "07/04/02"},
      {date(2099, 12, 31), "12/31/11"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeDateStamp(c.now), "\x08" + std::string(c.text)) << c.text;
  }
}

}  // namespace
}  // namespace korvalin
