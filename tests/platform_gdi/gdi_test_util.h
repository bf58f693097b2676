// Helpers shared by the drawing-engine tests: a fresh screen, pixel reads.
#pragma once

#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <cstdio>
#include <string>
#include <vector>

// What a shell command prints.
inline std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

inline DWORD ScreenRGB(int x, int y) {
  DWORD v = 0;
  EXPECT_TRUE(TessReadScreenPixels(x, y, 1, 1, &v));
  return v;
}

// A screen of the given depth, filled white, with a screen DC to draw on.
struct ScreenFixture : ::testing::Test {
  HDC dc = nullptr;
  void Use(int w, int h, int depth) {
    if (dc) ReleaseDC(nullptr, dc);
    TessSetScreen(w, h, depth);
    dc = GetDC(nullptr);
  }
  void SetUp() override { Use(200, 100, 24); }
  void TearDown() override {
    if (dc) ReleaseDC(nullptr, dc);
  }
  std::vector<DWORD> Grab(int x, int y, int w, int h) {
    std::vector<DWORD> v(static_cast<size_t>(w) * h);
    EXPECT_TRUE(TessReadScreenPixels(x, y, w, h, v.data()));
    return v;
  }
};
