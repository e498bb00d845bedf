/*
 * x11_screen_image [X Y WIDTH HEIGHT]
 *
 * Writes what the screen shows (the whole screen, or the given rectangle of it) to standard output as a binary PPM
 * image: one GetImage of the root window, the same pixels a person sees. xwd is no good for this: on a screen whose
 * windows use a visual other than the root's (GTK picks a GLX visual), it puts the picture together window by window
 * and leaves a window that partly covers another of the same visual black.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

static int parse(const char *text, long *value) {
  char *end = NULL;
  *value = strtol(text, &end, 10);
  return end != text && *end == '\0';
}

static int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return (int)(((pixel >> shift) & mask) * 255 / mask);
}

int main(int argc, char **argv) {
  if (argc != 1 && argc != 5) {
    fprintf(stderr, "usage: %s [X Y WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  long x = 0, y = 0, width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  if (argc == 5 && !(parse(argv[1], &x) && parse(argv[2], &y) && parse(argv[3], &width) && parse(argv[4], &height))) {
    fprintf(stderr, "not a rectangle: %s %s %s %s\n", argv[1], argv[2], argv[3], argv[4]);
    return 2;
  }
  XImage *image = XGetImage(display, RootWindow(display, screen), (int)x, (int)y, (unsigned)width, (unsigned)height,
                            AllPlanes, ZPixmap);
  if (image == NULL) {
    fprintf(stderr, "the rectangle is not on the screen\n");
    return 1;
  }
  printf("P6\n%ld %ld\n255\n", width, height);
  for (long row = 0; row < height; ++row) {
    for (long column = 0; column < width; ++column) {
      unsigned long pixel = XGetPixel(image, (int)column, (int)row);
      putchar(channel(pixel, image->red_mask));
      putchar(channel(pixel, image->green_mask));
      putchar(channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return fflush(stdout) == 0 ? 0 : 1;
}
