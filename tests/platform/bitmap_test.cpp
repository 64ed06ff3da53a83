/*
 * Loads the shipped corner pictures, which must fit in 12 x 12 pixels, and checks that unusable
 * input makes the loader return false, with the file named in the message when it is missing.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <string>

namespace corv {
namespace {

TEST(Bitmap, ShippedPicturesFitTheCornerSlots) {
  for (const char* name : {"corv1.bmp", "corv2.bmp", "corv3.bmp", "corv4.bmp"}) {
    Bitmap bmp;
    std::string error;
    ASSERT_TRUE(LoadBitmapFile(std::string(CORVANTA_SOURCE_DIR) + "/assets/" + name, bmp, error))
        << error;
    EXPECT_GT(bmp.width, 0);
    EXPECT_LE(bmp.width, 12) << name;
    EXPECT_LE(bmp.height, 12) << name;
  }
}

TEST(Bitmap, BadFilesGiveAnErrorNamingTheFile) {
  Bitmap bmp;
  std::string error;
  EXPECT_FALSE(LoadBitmapFile("/nonexistent/corv9.bmp", bmp, error));
  EXPECT_NE(error.find("corv9.bmp"), std::string::npos) << error;

  // Ends after 16 bytes, two into the info header's four-byte size field, so the decoder must
  // compare lengths before reading.
  const unsigned char truncated[] = {'B', 'M', 0x50, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0};
  EXPECT_FALSE(DecodeBitmap(truncated, sizeof truncated, bmp, error));
  const unsigned char png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  EXPECT_FALSE(DecodeBitmap(png, sizeof png, bmp, error));
  EXPECT_FALSE(DecodeBitmap(nullptr, 0, bmp, error));
}

}  // namespace
}  // namespace corv
