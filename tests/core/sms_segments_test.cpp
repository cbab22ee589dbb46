/*
 * Checks CountSms against worked examples: for each message it must pick GSM 7-bit or UCS-2 and
 * count both the units and the parts. The rows sit on the one-part and multi-part limits, and they
 * also cover characters that take two units when those fall at the edge of a part.
 */
#include "core/sms_segments.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvexo {
namespace {

// Repeats `piece` n times; n of 0 gives an empty string.
std::string Times(std::size_t n, std::string_view piece) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Expected result of one message: units are septets under Gsm7 and UTF-16 code units under Ucs2.
struct Row {
  const char* name;
  std::string message;
  SmsCoding coding;
  std::size_t units, segments;
};

TEST(CountSms, WorkedExamples) {
  // The rows expect these limits: 160 septets fit one part and 153 fit each later part (306 = 2 ×
  // 153), while 70 UCS-2 units fit one part and 67 fit each later part (134 = 2 × 67).
  const Row rows[] = {
      {"empty", "", SmsCoding::Gsm7, 0, 0},
      {"160 a", Times(160, "a"), SmsCoding::Gsm7, 160, 1},
      {"161 a", Times(161, "a"), SmsCoding::Gsm7, 161, 2},
      {"306 a", Times(306, "a"), SmsCoding::Gsm7, 306, 2},
      {"307 a", Times(307, "a"), SmsCoding::Gsm7, 307, 3},
      {"70 中", Times(70, "中"), SmsCoding::Ucs2, 70, 1},
      {"71 中", Times(71, "中"), SmsCoding::Ucs2, 71, 2},
      {"134 中", Times(134, "中"), SmsCoding::Ucs2, 134, 2},
      {"135 中", Times(135, "中"), SmsCoding::Ucs2, 135, 3},
      {"one ASCII letter outside GSM makes it UCS-2", Times(100, "a") + "`", SmsCoding::Ucs2,
       101, 2},
      {"default alphabet beyond ASCII", "£¥èéùìòÇØøÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ¤¡ÄÖÑÜ§¿äöñüà@$", SmsCoding::Gsm7,
       42, 1},
      {"€ and [ take two septets", "€[", SmsCoding::Gsm7, 4, 1},
      {"every extension character", "\f^{}\\[~]|€", SmsCoding::Gsm7, 20, 1},
      {"line breaks are GSM", "a\r\nb", SmsCoding::Gsm7, 4, 1},
      {"a tab is not", "a\tb", SmsCoding::Ucs2, 3, 1},
      {"an emoji takes two units", "😀", SmsCoding::Ucs2, 2, 1},
      // 152 + 2 + 152 septets: the € cannot start at 153 and end in the
      // next part, so it opens the second, and one septet spills to a third.
      {"extension character at a part's edge", Times(152, "a") + "€" + Times(152, "a"),
       SmsCoding::Gsm7, 306, 3},
      {"extension character inside a part", Times(151, "a") + "€" + Times(153, "a"),
       SmsCoding::Gsm7, 306, 2},
      {"surrogate pair at a part's edge", Times(66, "中") + "😀" + Times(66, "中"),
       SmsCoding::Ucs2, 134, 3},
      {"surrogate pair inside a part", Times(65, "中") + "😀" + Times(67, "中"), SmsCoding::Ucs2,
       134, 2},
      {"bytes that are not UTF-8 count as UCS-2", "a\xFF", SmsCoding::Ucs2, 2, 1},
  };
  for (const Row& row : rows) {
    // The row name is attached to every failure inside this loop iteration.
    SCOPED_TRACE(row.name);
    const SmsCount count = CountSms(row.message);
    EXPECT_EQ(count.Coding, row.coding);
    EXPECT_EQ(count.Units, row.units);
    EXPECT_EQ(count.Segments, row.segments);
  }
}

}  // namespace
}  // namespace tarvexo
