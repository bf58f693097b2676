#include <gtest/gtest.h>

#include <cstring>

#include "frame/frame.h"

int FrameLibraryInit(HINSTANCE) { return 1; }

TEST(Frame, ClassTableNamesEveryType) {
  struct Row {
    int type;
    const char* cls;
  } rows[] = {{0, "ZOKWPRO"},   {1, "ZOKHEX"},   {2, "ZOKGRAPH"},  {3, "ZOKICON"},
              {7, "ZOKDBASE"},  {9, "ZOKSPRED"}, {12, "ZOKCOMP"},  {13, "ZOKCOMP"},
              {15, "ZOKWAV"},   {16, "ZOKWMF"},  {21, "ZOKFILT"},  {25, "ZOKDBASE"},
              {26, "ZOKWPRO"},  {27, "ZOKDWGVR"}};
  for (const Row& r : rows) EXPECT_STREQ(ViewerClass[r.type], r.cls) << r.type;
}

TEST(Frame, HostMessageNumbers) {
  EXPECT_EQ(HM_OPEN, 1028u);
  EXPECT_EQ(HM_GETFONT, 1039u);
  EXPECT_EQ(HM_ALLOWSELECT, 1058u);
  EXPECT_STREQ(HostMessageName(1047), "HM_PRINT");
  EXPECT_EQ(HostMessageName(1029), nullptr);
}
