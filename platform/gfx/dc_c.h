/* The device context as C code sees it: the barcode library draws on the
 * page it is given through this handle. Coordinates are device pixels of
 * the printable area (fractions allowed); colours are 0x00BBGGRR. A handle
 * is valid while its device context lives, on the context's thread. */
#ifndef ORVIK_PLATFORM_DC_C_H
#define ORVIK_PLATFORM_DC_C_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvik_dc orvik_dc;

/* GetDeviceCaps with the same indexes (88 LOGPIXELSX, 90 LOGPIXELSY,
 * 8 HORZRES, 10 VERTRES, 112/113 PHYSICALOFFSETX/Y, ...); 0 for a null
 * handle or an unknown index. */
int orvik_dc_get_device_caps(orvik_dc* dc, int index);

/* Fills the rectangle from (left, top) to (right, bottom). */
void orvik_dc_fill_rect(orvik_dc* dc, double left, double top, double right, double bottom, unsigned int color);

/* Writes UTF-8 text with its baseline starting at (x, baseline) in the
 * face (UTF-8 family name, e.g. "Arial") of the given character height in
 * pixels. align: 0 left, 1 centre, 2 right of x. Returns the text's advance
 * width in pixels (also when nothing could be drawn), or -1 on bad
 * arguments. */
double orvik_dc_text_out(orvik_dc* dc, double x, double baseline, const char* utf8, const char* face,
                         double height, unsigned int color, int align);

/* orvik_dc_text_out in a face of the given weight (400 regular, 700 bold). */
double orvik_dc_text_out_weight(orvik_dc* dc, double x, double baseline, const char* utf8, const char* face,
                                double height, int weight, unsigned int color, int align);

/* Draws rows of 0x00RRGGBB pixels (stride in bytes) stretched into the
 * rectangle, each pixel a sharp block. */
void orvik_dc_draw_pixels(orvik_dc* dc, const unsigned int* pixels, int width, int height, int stride,
                          double left, double top, double right, double bottom);

/* Moves the origin to (x, y) and turns the axes counter-clockwise by angle
 * degrees for the calls that follow, until the matching pop. */
void orvik_dc_push_transform(orvik_dc* dc, double x, double y, double angle);
void orvik_dc_pop_transform(orvik_dc* dc);

#ifdef __cplusplus
}
#endif

#endif
