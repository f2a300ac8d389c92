#!/usr/bin/env python3
"""Writes the symbol icon set: assets/symbols/<name>.svg for every name in
src/resources/SymbolNames.h.

Each icon is a template on a 24 x 24 grid: black shapes on a transparent ground, outlined
glyphs stroked at 1.8 with round caps and joins, ".fill" glyphs drawn as filled shapes with
their inner details cut out by the even-odd rule. Only SVG Tiny features are used (no masks
or clip paths) so that every renderer draws them alike.

Usage: python3 tools/symbols/make_symbols.py [--check]
  --check  fails when a file on disk differs from what the script would write.
"""

import contextlib
import math
import pathlib
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__

from geometry import (STROKE, arc, chevron, circle, cross, drop, hexagon, in_circle, in_polygon,
                      in_rrect, num, outside, polar, polygon, polyline, pt, rotate, rounded_polygon,
                      rrect, sample_circle, sample_rrect, sparkle, star, stroke_outline)

ROOT = pathlib.Path(__file__).resolve().parents[2]
NAMES_HEADER = ROOT / "src/resources/SymbolNames.h"
OUT_DIR = ROOT / "assets/symbols"
C = (12, 12)


class Icon:
    def __init__(self):
        self.lines = []
        self.depth = 1

    def _emit(self, text):
        self.lines.append("  " * self.depth + text)

    def s(self, d, w=STROKE, cap="round"):
        """A stroked (outlined) path."""
        self._emit(f'<path d="{d}" fill="none" stroke="#000" stroke-width="{w}" '
                   f'stroke-linecap="{cap}" stroke-linejoin="round"/>')

    def f(self, d, evenodd=False):
        """A filled path; with evenodd, inner sub-paths cut holes."""
        rule = ' fill-rule="evenodd"' if evenodd else ""
        self._emit(f'<path d="{d}" fill="#000"{rule}/>')

    def runs(self, runs, w=STROKE):
        for r in runs:
            self.s(polyline(r), w)

    @contextlib.contextmanager
    def group(self, transform):
        self._emit(f'<g transform="{transform}">')
        self.depth += 1
        yield
        self.depth -= 1
        self._emit("</g>")

    def svg(self):
        body = "\n".join(self.lines)
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n'
                f"{body}\n</svg>\n")


DRAWINGS = {}


def icon(name):
    def register(fn):
        assert name not in DRAWINGS, name
        DRAWINGS[name] = fn
        return fn
    return register


def icon_from(name, draw, **options):
    """Registers `name` as `draw` called with fixed options (for families of variants)."""
    icon(name)(lambda ic: draw(ic, **options))


def mirrored(ic):
    return ic.group("matrix(-1 0 0 1 24 0)")


# --- arrows and chevrons ----------------------------------------------------------------

def circular_arrow(ic):
    c, r = (12, 12.8), 8
    a0, a1 = -40, 270
    ic.s(arc(c, r, a0, a1))
    # the head at the top of the circle, turned a little into the curve
    ic.s(polyline(chevron(polar(c, r, a1), a1 + 90 + 6, 4, 45)))


icon_from("arrow.clockwise", circular_arrow)


@icon("arrow.counterclockwise")
def _(ic):
    with mirrored(ic):
        circular_arrow(ic)


def arrow_shape(top, bottom, shaft_half, head_half, head_len):
    """A solid down-pointing arrow polygon (shaft and head), x centred on 12."""
    neck = bottom - head_len
    return [(12 - shaft_half, top), (12 + shaft_half, top), (12 + shaft_half, neck),
            (12 + head_half, neck), (12, bottom), (12 - head_half, neck), (12 - shaft_half, neck)]


@icon("arrow.down.square.fill")
def _(ic):
    ic.f(rrect(2.5, 2.5, 19, 19, 4.5) + " " + rounded_polygon(arrow_shape(6, 17.8, 1.15, 5, 5.6), 0.6),
         evenodd=True)


@icon("arrow.left")
def _(ic):
    ic.s(polyline([(4, 12), (20, 12)]))
    ic.s(polyline(chevron((4, 12), 180, 7.5)))


@icon("arrow.left.and.right")
def _(ic):
    ic.s(polyline([(3, 12), (21, 12)]))
    ic.s(polyline(chevron((3, 12), 180, 5.5)))
    ic.s(polyline(chevron((21, 12), 0, 5.5)))


@icon("arrow.left.arrow.right")
def _(ic):
    ic.s(polyline([(4, 8), (19.5, 8)]))
    ic.s(polyline(chevron((19.5, 8), 0, 4.6)))
    ic.s(polyline([(20, 16), (4.5, 16)]))
    ic.s(polyline(chevron((4.5, 16), 180, 4.6)))


@icon("arrow.up.arrow.down")
def _(ic):
    ic.s(polyline([(8, 20), (8, 4.5)]))
    ic.s(polyline(chevron((8, 4.5), -90, 4.6)))
    ic.s(polyline([(16, 4), (16, 19.5)]))
    ic.s(polyline(chevron((16, 19.5), 90, 4.6)))


@icon("arrow.up.left.and.arrow.down.right")
def _(ic):
    ic.s(polyline([(4, 4), (10.2, 10.2)]))
    ic.s(polyline([(4, 10.5), (4, 4), (10.5, 4)]))
    ic.s(polyline([(20, 20), (13.8, 13.8)]))
    ic.s(polyline([(20, 13.5), (20, 20), (13.5, 20)]))


@icon("chevron.compact.down")
def _(ic):
    ic.s(polyline([(4, 9.5), (12, 14.5), (20, 9.5)]), w=2.2)


@icon("chevron.compact.right")
def _(ic):
    ic.s(polyline([(9.5, 4), (14.5, 12), (9.5, 20)]), w=2.2)


@icon("chevron.down")
def _(ic):
    ic.s(polyline([(5.5, 8.5), (12, 15.5), (18.5, 8.5)]), w=2.2)


def chevron_right(ic):
    ic.s(polyline([(8.5, 5), (15.5, 12), (8.5, 19)]), w=2.2)


icon_from("chevron.forward", chevron_right)
icon_from("chevron.right", chevron_right)


@icon("chevron.left")
def _(ic):
    with mirrored(ic):
        chevron_right(ic)


@icon("shuffle")
def _(ic):
    ic.s("M3 7 H6.5 C11 7 12 17 16.5 17 H20.5")
    ic.s("M3 17 H6.5 C11 17 12 7 16.5 7 H20.5")
    ic.s(polyline(chevron((20.5, 7), 0, 3.8)))
    ic.s(polyline(chevron((20.5, 17), 0, 3.8)))


# --- marks -------------------------------------------------------------------------------

CHECK_SMALL = [(7.4, 12.4), (10.6, 15.6), (16.6, 8.8)]


@icon("checkmark")
def _(ic):
    ic.s(polyline([(4.5, 12.5), (9.5, 17.5), (19.5, 6.5)]), w=2.2)


@icon("checkmark.circle")
def _(ic):
    ic.s(circle(C, 9.6))
    ic.s(polyline(CHECK_SMALL))


@icon("checkmark.circle.fill")
def _(ic):
    ic.f(circle(C, 10.5) + " " + stroke_outline(CHECK_SMALL, 2.1), evenodd=True)


@icon("checkmark.square.fill")
def _(ic):
    ic.f(rrect(2.5, 2.5, 19, 19, 4.5) + " " + stroke_outline(CHECK_SMALL, 2.1), evenodd=True)


def diagonal_cross(ic, lo, hi, w=STROKE):
    ic.s(polyline([(lo, lo), (hi, hi)]), w=w)
    ic.s(polyline([(hi, lo), (lo, hi)]), w=w)


icon_from("xmark", diagonal_cross, lo=5, hi=19, w=2.1)
icon_from("multiply", diagonal_cross, lo=7, hi=17)


@icon("xmark.circle.fill")
def _(ic):
    ic.f(circle(C, 10.5) + " " + cross(C, 5.2, 1.05, 45), evenodd=True)


@icon("plus")
def _(ic):
    ic.s(polyline([(12, 4), (12, 20)]), w=2.1)
    ic.s(polyline([(4, 12), (20, 12)]), w=2.1)


@icon("plusminus.circle")
def _(ic):
    ic.s(circle(C, 9.6))
    ic.s(polyline([(12, 6.2), (12, 11.6)]), w=1.6)
    ic.s(polyline([(9.3, 8.9), (14.7, 8.9)]), w=1.6)
    ic.s(polyline([(9.3, 15.4), (14.7, 15.4)]), w=1.6)


@icon("slash.circle")
def _(ic):
    ic.s(circle(C, 9.6))
    ic.s(polyline([polar(C, 9.6, -135), polar(C, 9.6, 45)]))


@icon("info.circle")
def _(ic):
    ic.s(circle(C, 9.6))
    ic.f(circle((12, 7.6), 1.25))
    ic.s(polyline([(10.4, 10.8), (12, 10.8), (12, 16.8)]))
    ic.s(polyline([(10, 16.8), (14, 16.8)]))


@icon("ellipsis.circle")
def _(ic):
    ic.s(circle(C, 9.6))
    for x in (7.4, 12, 16.6):
        ic.f(circle((x, 12), 1.35))


@icon("exclamationmark.triangle.fill")
def _(ic):
    tri = rounded_polygon([(12, 2.2), (22.5, 20.6), (1.5, 20.6)], 2.6)
    bar = rounded_polygon([(10.85, 8), (13.15, 8), (12.7, 14.6), (11.3, 14.6)], 0.5)
    ic.f(tri + " " + bar + " " + circle((12, 17.4), 1.3), evenodd=True)


# --- circles and dots --------------------------------------------------------------------

def dashed_circle(ic, c, r, n=12, fraction=0.56):
    step = 360.0 / n
    for i in range(n):
        a0 = -90 + i * step - step * fraction / 2
        ic.s(arc(c, r, a0, a0 + step * fraction), cap="butt")


def dotted_circle(ic, c, r, n, dot, hidden=lambda p: False):
    for i in range(n):
        p = polar(c, r, -90 + i * 360.0 / n)
        if not hidden(p):
            ic.f(circle(p, dot))


@icon("circle.circle.fill")
def _(ic):
    ic.f(circle(C, 10.5) + " " + circle(C, 6.8) + " " + circle(C, 4.8), evenodd=True)


@icon("circle.dashed")
def _(ic):
    dashed_circle(ic, C, 9.6)


@icon("circle.dashed.inset.filled")
def _(ic):
    dashed_circle(ic, C, 9.6)
    ic.f(circle(C, 5.8))


@icon("circle.dotted.and.circle")
def _(ic):
    solid = (15.6, 12)
    dotted_circle(ic, (8.4, 12), 6, 12, 0.85, hidden=in_circle(solid, 6 + 2))
    ic.s(circle(solid, 6))


@icon("circle.dotted.circle")
def _(ic):
    dotted_circle(ic, C, 9.8, 16, 0.9)
    ic.s(circle(C, 5.4))


def hex_cells(spacing, reach, r_hex):
    cells = []
    for q in range(-3, 4):
        for r in range(-3, 4):
            x = 12 + spacing * (q + r / 2)
            y = 12 + spacing * r * 0.8660254
            if (x - 12) ** 2 + (y - 12) ** 2 <= reach ** 2:
                cells.append(polygon(hexagon((x, y), r_hex)))
    return " ".join(cells)


@icon("circle.hexagongrid")
def _(ic):
    ic.f(hex_cells(3.7, 7.5, 1.85))


@icon("circle.hexagongrid.circle")
def _(ic):
    ic.s(circle(C, 9.8))
    ic.f(hex_cells(3.5, 4, 1.75))


@icon("circle.righthalf.filled")
def _(ic):
    ic.s(circle(C, 9.6))
    ic.f("M12 2.4 A9.6 9.6 0 0 1 12 21.6 Z")


@icon("circlebadge.2.fill")
def _(ic):
    ic.f(circle((8.6, 15.4), 5.6))
    ic.f(circle((17.6, 6.4), 3.9))


@icon("suit.diamond.fill")
def _(ic):
    ic.f(rounded_polygon([(12, 1.8), (20.2, 12), (12, 22.2), (3.8, 12)], 1.6))


@icon("star.circle.fill")
def _(ic):
    ic.f(circle(C, 10.5) + " " + rounded_polygon(star((12, 12.4), 6, 2.6), 0.35), evenodd=True)


@icon("envelope.circle.fill")
def _(ic):
    flap = stroke_outline([(6.9, 8.9), (12, 12.7), (17.1, 8.9)], 1.5)
    ic.f(circle(C, 10.5) + " " + rrect(5.8, 7.4, 12.4, 9.2, 1.6) + " " + flap, evenodd=True)


@icon("viewfinder.circle.fill")
def _(ic):
    lo, hi, arm = 7, 17, 3
    brackets = [
        [(lo, lo + arm), (lo, lo), (lo + arm, lo)],
        [(hi - arm, lo), (hi, lo), (hi, lo + arm)],
        [(hi, hi - arm), (hi, hi), (hi - arm, hi)],
        [(lo + arm, hi), (lo, hi), (lo, hi - arm)],
    ]
    ic.f(circle(C, 10.5) + " " + " ".join(stroke_outline(b, 1.8) for b in brackets), evenodd=True)


@icon("play.circle.fill")
def _(ic):
    ic.f(circle(C, 10.5) + " " + rounded_polygon([(9.6, 7.4), (17, 12), (9.6, 16.6)], 1.1), evenodd=True)


@icon("play.fill")
def _(ic):
    ic.f(rounded_polygon([(6.5, 3.5), (20.5, 12), (6.5, 20.5)], 2))


@icon("pause.fill")
def _(ic):
    ic.f(rrect(5.5, 4, 4.4, 16, 1.3) + " " + rrect(14.1, 4, 4.4, 16, 1.3))


# --- squares, rectangles, grids ------------------------------------------------------------

SQUARE = rrect(3, 3, 18, 18, 3.5)
WIDE = rrect(2, 5, 20, 14, 3)

@icon("square")
def _(ic):
    ic.s(SQUARE)


@icon("square.slash")
def _(ic):
    ic.s(SQUARE)
    ic.s(polyline([(2.2, 2.2), (21.8, 21.8)]))


@icon("rectangle")
def _(ic):
    ic.s(WIDE)


@icon("aspectratio")
def _(ic):
    ic.s(WIDE)
    ic.s(polyline([(5.6, 11.2), (5.6, 8.6), (9.2, 8.6)]), w=1.6)
    ic.s(polyline([(18.4, 12.8), (18.4, 15.4), (14.8, 15.4)]), w=1.6)


@icon("aspectratio.fill")
def _(ic):
    marks = [stroke_outline([(5.8, 11.4), (5.8, 8.4), (9.6, 8.4)], 1.7),
             stroke_outline([(18.2, 12.6), (18.2, 15.6), (14.4, 15.6)], 1.7)]
    ic.f(rrect(1.5, 4.5, 21, 15, 3.2) + " " + " ".join(marks), evenodd=True)


@icon("rectangle.split.2x2")
def _(ic):
    ic.s(rrect(2.5, 4, 19, 16, 2.8))
    ic.s(polyline([(12, 4), (12, 20)]))
    ic.s(polyline([(2.5, 12), (21.5, 12)]))


@icon("grid")
def _(ic):
    ic.s(rrect(3, 3, 18, 18, 2.5))
    for v in (9, 15):
        ic.s(polyline([(v, 3), (v, 21)]))
        ic.s(polyline([(3, v), (21, v)]))


@icon("square.grid.2x2")
def _(ic):
    for x in (3, 13.6):
        for y in (3, 13.6):
            ic.s(rrect(x, y, 7.4, 7.4, 1.8))


@icon("square.grid.3x3")
def _(ic):
    for x in (2.6, 9.6, 16.6):
        for y in (2.6, 9.6, 16.6):
            ic.s(rrect(x, y, 4.8, 4.8, 1.1), w=1.5)


@icon("rectangle.3.group")
def _(ic):
    ic.s(rrect(2.5, 3, 19, 8, 2))
    ic.s(rrect(2.5, 13.5, 8.3, 7.5, 2))
    ic.s(rrect(13.2, 13.5, 8.3, 7.5, 2))


@icon("rectangle.3.offgrid.fill")
def _(ic):
    ic.f(rrect(2, 2.5, 10, 11.5, 2))
    ic.f(rrect(14, 5, 8, 7, 2))
    ic.f(rrect(5, 16, 15, 5.5, 2))


@icon("square.on.circle")
def _(ic):
    ic.s(rrect(2.5, 2.5, 11, 11, 2.2))
    ic.runs(outside(sample_circle((15, 15), 6.5), in_rrect(2.5, 2.5, 11, 11, 2.2, 2.1)))


def split_squares(ic, filled_left):
    left, right = (2, 7.5, 8, 9), (14, 7.5, 8, 9)
    ic.s(polyline([(12, 3), (12, 21)]))
    for box, filled in ((left, filled_left), (right, not filled_left)):
        if filled:
            ic.f(rrect(box[0] - 0.9, box[1] - 0.9, box[2] + 1.8, box[3] + 1.8, 2.4))
        else:
            ic.s(rrect(*box, 1.6))


icon_from("square.and.line.vertical.and.square.filled", split_squares, filled_left=False)
icon_from("square.filled.and.line.vertical.and.square", split_squares, filled_left=True)


ISO_TOP = [(12, 3), (21, 8), (12, 13), (3, 8)]


@icon("square.2.layers.3d")
def _(ic):
    ic.s(polygon(ISO_TOP))
    lower = [(12, 9.5), (21, 14.5), (12, 19.5), (3, 14.5), (12, 9.5)]
    ic.runs(outside(lower, in_polygon(ISO_TOP, 2.2)))


@icon("square.stack.3d.up")
def _(ic):
    top = [(12, 2.5), (21, 7.5), (12, 12.5), (3, 7.5)]
    ic.s(polygon(top))
    ic.s(polyline([(3, 11.8), (12, 16.8), (21, 11.8)]))
    ic.s(polyline([(3, 16.1), (12, 21.1), (21, 16.1)]))


# --- share, save -------------------------------------------------------------------------

TRAY = "M8.5 9 H6.5 A2.5 2.5 0 0 0 4 11.5 V18.5 A2.5 2.5 0 0 0 6.5 21 H17.5 A2.5 2.5 0 0 0 20 18.5 V11.5 A2.5 2.5 0 0 0 17.5 9 H15.5"


@icon("square.and.arrow.up")
def _(ic):
    ic.s(TRAY)
    ic.s(polyline([(12, 14.5), (12, 2.5)]))
    ic.s(polyline(chevron((12, 2.5), -90, 4.4)))


@icon("square.and.arrow.down")
def _(ic):
    ic.s(TRAY)
    ic.s(polyline([(12, 2.5), (12, 14.5)]))
    ic.s(polyline(chevron((12, 14.5), 90, 4.4)))


@icon("square.and.arrow.down.fill")
def _(ic):
    # The arrow is solid above the tray and cut out of it where the two overlap.
    ic.f(rrect(3.5, 8.5, 17, 13, 3) + " " + rounded_polygon(arrow_shape(2, 16.5, 1.1, 4.6, 5), 0.5),
         evenodd=True)


# --- photos ------------------------------------------------------------------------------

def mountains(pts):
    return polyline(pts)


@icon("photo")
def _(ic):
    ic.s(rrect(2.5, 4, 19, 16, 2.6))
    ic.f(circle((8.2, 9.2), 1.8))
    ic.s(mountains([(2.9, 17.6), (9, 12), (12.6, 15.3), (15.6, 12.6), (21.1, 17.8)]))


@icon("photo.fill")
def _(ic):
    land = rounded_polygon([(4.2, 18.4), (9, 13.1), (12.6, 16.3), (15.6, 13.5), (19.8, 18.4)], 0.6)
    ic.f(rrect(2, 3.5, 20, 17, 3) + " " + circle((8.2, 8.9), 1.9) + " " + land, evenodd=True)


@icon("photo.artframe")
def _(ic):
    ic.s(rrect(2.2, 2.2, 19.6, 19.6, 1.2))
    ic.s(rrect(5.8, 5.8, 12.4, 12.4, 0.6), w=1.5)
    for a, b in (((2.8, 2.8), (5.8, 5.8)), ((21.2, 2.8), (18.2, 5.8)),
                 ((21.2, 21.2), (18.2, 18.2)), ((2.8, 21.2), (5.8, 18.2))):
        ic.s(polyline([a, b]), w=1.2)
    ic.s(mountains([(6.2, 16.4), (9.8, 12.2), (12.3, 14.5), (14.2, 12.9), (17.8, 16.4)]), w=1.5)


@icon("photo.circle")
def _(ic):
    ic.s(circle(C, 9.6))
    ic.f(circle((14.6, 7.8), 1.6))
    ic.s(mountains([(3.1, 15.3), (8.4, 10.4), (12, 13.7), (15, 11.2), (20.6, 16.2)]))


@icon("photo.badge.plus")
def _(ic):
    frame = sample_rrect(2, 5.5, 15, 14, 2.4)
    badge_c, badge_r = (18.3, 6.3), 4.9
    ic.runs(outside(frame, in_circle(badge_c, badge_r + 1.9)))
    ic.s(mountains([(2.4, 17), (6.6, 12.8), (9.6, 15.4), (11.8, 13.5), (16.6, 17.6)]))
    ic.f(circle((6.9, 9.5), 1.5))
    ic.f(circle(badge_c, badge_r) + " " + cross(badge_c, 2.9, 0.9), evenodd=True)


PHOTO_FRONT = (2, 7.5, 16, 13, 2.4)


def front_photo(ic):
    ic.s(rrect(*PHOTO_FRONT))
    ic.f(circle((7, 11.3), 1.5))
    ic.s(mountains([(2.4, 18.2), (7.4, 14.2), (10.4, 16.6), (12.8, 14.6), (17.6, 18.4)]))


@icon("photo.on.rectangle")
def _(ic):
    front_photo(ic)
    ic.runs(outside(sample_rrect(6, 3, 16, 13, 2.4), in_rrect(*PHOTO_FRONT, 2.2)))


@icon("photo.on.rectangle.angled")
def _(ic):
    front_photo(ic)
    back = [rotate(p, 12, (14, 9.5)) for p in sample_rrect(6, 3, 16, 13, 2.4)]
    ic.runs(outside(back, in_rrect(*PHOTO_FRONT, 2.2)))


def stacked_photo(ic, filled):
    x, y, w, h = 2, 8.5, 20, 13
    if filled:
        land = rounded_polygon([(4, 19.4), (9, 14.3), (12.5, 17.3), (15.4, 14.7), (20, 19.4)], 0.6)
        ic.f(rrect(x - 0.5, y - 0.5, w + 1, h + 1, 2.8) + " " + circle((8, 12.2), 1.7) + " " + land,
             evenodd=True)
    else:
        ic.s(rrect(x, y, w, h, 2.5))
        ic.f(circle((8, 12.4), 1.6))
        ic.s(mountains([(2.4, 19), (9, 13.6), (12.5, 16.8), (15.4, 14.2), (21.6, 19.2)]))
    ic.s(polyline([(4.5, 5), (19.5, 5)]))
    ic.s(polyline([(7, 2), (17, 2)]))


icon_from("photo.stack", stacked_photo, filled=False)
icon_from("photo.stack.fill", stacked_photo, filled=True)


@icon("person.crop.rectangle")
def _(ic):
    ic.s(rrect(2, 4, 20, 16, 3))
    ic.s(circle((12, 10.2), 2.9))
    ic.s("M6.8 20 C7.6 16.6 9.6 15.4 12 15.4 C14.4 15.4 16.4 16.6 17.2 20")


@icon("person.crop.circle")
def _(ic):
    ic.s(circle(C, 9.6))
    ic.s(circle((12, 9.4), 3.3))
    ic.s("M5.6 18.9 C7.2 16 9.4 14.9 12 14.9 C14.6 14.9 16.8 16 18.4 18.9")


@icon("person.crop.circle.fill")
def _(ic):
    # The shoulders are cut out down to a thin rim so the disc keeps its round edge.
    r = 8.9
    left, right = polar(C, r, 140), polar(C, r, 40)
    shoulders = (f"M{pt(left)} C6.9 15.7 9.2 14.9 12 14.9 C14.8 14.9 17.1 15.7 {pt(right)}"
                 f" A{num(r)} {num(r)} 0 0 1 {pt(left)} Z")
    ic.f(circle(C, 10.5) + " " + circle((12, 9.3), 3.6) + " " + shoulders, evenodd=True)


@icon("person.2.slash")
def _(ic):
    ic.s(circle((9, 8.2), 3.2))
    ic.s("M3 19.5 C3.6 15.8 6 14 9 14 C12 14 14.4 15.8 15 19.5")
    ic.s(arc((16.4, 6.8), 2.6, -150, 130))
    ic.s("M17.2 12.6 C19.6 12.8 21 14.6 21.4 17.4")
    ic.s(polyline([(2.5, 2.5), (21.5, 21.5)]))


# --- camera, film, video -----------------------------------------------------------------

CAMERA_BODY = ("M5 7 H7.8 L9.4 4.5 H14.6 L16.2 7 H19 A3 3 0 0 1 22 10 V17 A3 3 0 0 1 19 20"
               " H5 A3 3 0 0 1 2 17 V10 A3 3 0 0 1 5 7 Z")


@icon("camera")
def _(ic):
    ic.s(CAMERA_BODY)
    ic.s(circle((12, 13.4), 3.6))


@icon("camera.fill")
def _(ic):
    ic.f(CAMERA_BODY + " " + circle((12, 13.4), 4.4) + " " + circle((12, 13.4), 2.7), evenodd=True)


@icon("camera.aperture")
def _(ic):
    r_out = 9.6
    ic.s(circle(C, r_out))
    hexa = hexagon(C, 4, -90)
    for k in range(6):
        a, b = hexa[k - 1], hexa[k]
        d = (b[0] - a[0], b[1] - a[1])
        # walk on from b along the edge until meeting the rim
        t = 0.0
        while ((b[0] + d[0] * t - 12) ** 2 + (b[1] + d[1] * t - 12) ** 2) < r_out ** 2:
            t += 0.002
        end = (b[0] + d[0] * t, b[1] + d[1] * t)
        ic.s(polyline([a, b, end]), w=1.5)


@icon("camera.filters")
def _(ic):
    for c in ((12, 7.6), (7.9, 14.6), (16.1, 14.6)):
        ic.s(circle(c, 5.4), w=1.6)


def film_strip(ic, filled):
    x, y, w, h = 3.5, 2, 17, 20
    holes = []
    for yy in (3.6, 7.6, 11.6, 15.6, 19.6):
        holes.append(rrect(4.8, yy - 0.9, 1.6, 1.8, 0.4))
        holes.append(rrect(17.6, yy - 0.9, 1.6, 1.8, 0.4))
    if filled:
        frames = rrect(8, 3.4, 8, 7.6, 0.8) + " " + rrect(8, 13, 8, 7.6, 0.8)
        ic.f(rrect(x, y, w, h, 2.2) + " " + " ".join(holes) + " " + frames, evenodd=True)
    else:
        ic.s(rrect(x, y, w, h, 2.2))
        ic.s(polyline([(7.9, 2), (7.9, 22)]), w=1.5)
        ic.s(polyline([(16.1, 2), (16.1, 22)]), w=1.5)
        ic.s(polyline([(7.9, 12), (16.1, 12)]), w=1.5)
        ic.f(" ".join(holes))


icon_from("film", film_strip, filled=False)
icon_from("film.fill", film_strip, filled=True)


@icon("video.fill")
def _(ic):
    ic.f(rrect(1.5, 6, 14, 12, 2.8))
    ic.f(rounded_polygon([(17, 10.4), (22.5, 6.8), (22.5, 17.2), (17, 13.6)], 1))


@icon("video.circle")
def _(ic):
    ic.s(circle(C, 9.6))
    ic.s(rrect(6, 9, 8, 6, 1.3), w=1.6)
    ic.s(polygon([(14, 11.2), (17.8, 9.3), (17.8, 14.7), (14, 12.8)]), w=1.6)


@icon("printer")
def _(ic):
    paper_out = (6.5, 13.5, 11, 7.5)
    body = sample_rrect(2, 8, 20, 9, 2.2)
    ic.runs(outside(body, in_rrect(*paper_out, 0.3, 1.8)))
    ic.s("M6.5 8 V4 A1 1 0 0 1 7.5 3 H16.5 A1 1 0 0 1 17.5 4 V8")
    ic.s(rrect(*paper_out, 0.6))
    ic.f(circle((18.6, 11), 0.95))


# --- tools -------------------------------------------------------------------------------

def dropper(ic, fill):
    """An eyedropper drawn upright and turned to point down-left; `fill` is 0, 0.5 or 1."""
    with ic.group("rotate(45 12 12)"):
        ic.s(rrect(9.6, 1.2, 4.8, 6.3, 2.4))
        ic.s(polyline([(7.4, 8.2), (16.6, 8.2)]))
        tube = [(10.2, 8.2), (10.2, 17.4), (12, 21.6), (13.8, 17.4), (13.8, 8.2)]
        ic.s(polyline(tube))
        if fill:
            top = 8.2 + (1 - fill) * 9.2
            ic.f(polygon([(10.2, top), (10.2, 17.4), (12, 21.6), (13.8, 17.4), (13.8, top)]))


icon_from("eyedropper", dropper, fill=0)
icon_from("eyedropper.halffull", dropper, fill=0.5)
icon_from("eyedropper.full", dropper, fill=1)


@icon("eraser")
def _(ic):
    with ic.group("rotate(45 12 11)"):
        ic.s(rrect(8, 3.2, 8, 15.6, 1.8))
        ic.f(rrect(8, 11.8, 8, 7, 1.8))
    ic.s(polyline([(12, 21.2), (21, 21.2)]))


@icon("crop")
def _(ic):
    ic.s(polyline([(6, 2), (6, 18), (22, 18)]))
    ic.s(polyline([(2, 6), (18, 6), (18, 22)]))


@icon("paintbrush.fill")
def _(ic):
    ic.f(stroke_outline([(20.6, 3.4), (12.6, 11.6)], 3))
    ic.f(polygon([(10.4, 10.6), (13.4, 13.6), (12, 15), (9, 12)]))
    ic.f("M8.2 12.9 C10.2 12.6 11.6 14 11.2 16 C10.8 18.8 8 21 2.6 21.2 C4.6 19.8 4.4 17.8 5 16"
         " C5.5 14.3 6.6 13.1 8.2 12.9 Z")


@icon("wand.and.stars")
def _(ic):
    ic.s(polyline([(3.5, 20.5), (13.2, 10.8)]), w=2.2)
    ic.s(polyline([(14.2, 9.8), (15.2, 8.8)]), w=2.2)
    ic.f(sparkle((17.2, 6.2), 3.6))
    ic.f(sparkle((8.6, 4.8), 2.3))
    ic.f(sparkle((19.4, 14.6), 2.3))


@icon("sparkles")
def _(ic):
    ic.f(sparkle((9.6, 14), 7.8))
    ic.f(sparkle((18.4, 6), 3.8))
    ic.f(sparkle((5, 4.6), 2.6))


@icon("slider.horizontal.3")
def _(ic):
    for y, x in ((6, 15), (12, 8), (18, 16.5)):
        knob = (x, y)
        ic.runs(outside([(3, y), (21, y)], in_circle(knob, 2.3 + 0.9 + 0.9)))
        ic.s(circle(knob, 2.3))


@icon("slider.vertical.3")
def _(ic):
    for x, y in ((6, 15), (12, 8), (18, 16.5)):
        knob = (x, y)
        ic.runs(outside([(x, 3), (x, 21)], in_circle(knob, 2.3 + 0.9 + 0.9)))
        ic.s(circle(knob, 2.3))


@icon("gearshape")
def _(ic):
    ic.s(gear_outline(10, 7.8, 8))
    ic.s(circle(C, 3.2))


@icon("gearshape.fill")
def _(ic):
    ic.f(gear_outline(10.8, 8.4, 8) + " " + circle(C, 3.4), evenodd=True)


def gear_outline(r_out, r_root, teeth):
    step = 360.0 / teeth
    parts = []
    for k in range(teeth):
        a = -90 + k * step
        pts = [polar(C, r_root, a - step * 0.3), polar(C, r_out, a - step * 0.17),
               polar(C, r_out, a + step * 0.17), polar(C, r_root, a + step * 0.3)]
        nxt = polar(C, r_root, a + step * 0.7)
        parts.append(("M" if k == 0 else " L") + pt(pts[0]) + " L" + pt(pts[1])
                     + f" A{num(r_out)} {num(r_out)} 0 0 1 {pt(pts[2])} L{pt(pts[3])}"
                     + f" A{num(r_root)} {num(r_root)} 0 0 1 {pt(nxt)}")
    return "".join(parts) + " Z"


@icon("trash")
def _(ic):
    ic.s(polyline([(3.5, 6), (20.5, 6)]))
    ic.s("M9 6 V4.2 A1.2 1.2 0 0 1 10.2 3 H13.8 A1.2 1.2 0 0 1 15 4.2 V6")
    ic.s("M5.6 6 L6.7 19.1 A2.1 2.1 0 0 0 8.8 21 H15.2 A2.1 2.1 0 0 0 17.3 19.1 L18.4 6")
    ic.s(polyline([(10, 10), (10, 17)]), w=1.5)
    ic.s(polyline([(14, 10), (14, 17)]), w=1.5)


@icon("mic")
def _(ic):
    ic.s(rrect(9, 2.5, 6, 11.5, 3))
    ic.s("M5.6 11 A6.4 6.4 0 0 0 18.4 11")
    ic.s(polyline([(12, 17.4), (12, 21)]))
    ic.s(polyline([(8.6, 21), (15.4, 21)]))


@icon("hand.tap")
def _(ic):
    ic.s("M12.6 12.2 V8 A1.8 1.8 0 0 0 9 8 V15.6 L7.3 14 A1.6 1.6 0 0 0 5 16.2 L8.6 20.4"
         " Q9.6 21.5 11.3 21.5 H15.6 A3.1 3.1 0 0 0 18.7 18.4 V13.6 A1.55 1.55 0 0 0 15.6 13.6"
         " V13 A1.5 1.5 0 0 0 12.6 13 V12.2")
    ic.s(arc((10.8, 8), 4.4, 200, 340), w=1.5)
    ic.s(arc((10.8, 8), 6.8, 205, 335), w=1.5)


@icon("heart")
def _(ic):
    ic.s(heart_path(0))


@icon("heart.fill")
def _(ic):
    ic.f(heart_path(0.8))


def heart_path(grow):
    r = 4.7 + grow / 2
    cl, cr = (7.5, 9.1), (16.5, 9.1)
    tip = (12, 20.6 + grow * 0.6)

    def tangent(c, side):
        v = (tip[0] - c[0], tip[1] - c[1])
        dist = math.hypot(*v)
        base = math.degrees(math.atan2(v[1], v[0]))
        return polar(c, r, base + side * math.degrees(math.acos(r / dist)))

    tl, tr = tangent(cl, 1), tangent(cr, -1)
    top = (12, cl[1] - math.sqrt(max(r * r - 4.5 ** 2, 0)))
    return f"M{pt(tip)} L{pt(tl)} A{num(r)} {num(r)} 0 0 1 {pt(top)} A{num(r)} {num(r)} 0 0 1 {pt(tr)} Z"


@icon("location.fill")
def _(ic):
    ic.f(rounded_polygon([(20.5, 3.5), (13, 20.8), (11, 13), (3.2, 11)], 1.2))


@icon("shield.checkered")
def _(ic):
    shield = "M12 2.4 L20 5.4 V11 C20 16 16.6 19.6 12 21.6 C7.4 19.6 4 16 4 11 V5.4 Z"
    ic.s(shield)
    ic.f("M12 2.4 L4 5.4 V11 H12 Z")
    ic.f("M12 11 H20 C20 16 16.6 19.6 12 21.6 Z")


@icon("righttriangle")
def _(ic):
    ic.s(polygon([(4, 3.5), (4, 20), (20.5, 20)]))
    ic.s(polyline([(4, 16), (8, 16), (8, 20)]), w=1.4)


# --- weather and light -------------------------------------------------------------------

def sun_rays(ic, c, r0, r1, n=8, w=STROKE):
    for i in range(n):
        a = -90 + i * 360.0 / n
        ic.s(polyline([polar(c, r0, a), polar(c, r1, a)]), w=w)


@icon("sun.max.fill")
def _(ic):
    ic.f(circle(C, 4.6))
    sun_rays(ic, C, 7.4, 10, w=2)


@icon("sun.min")
def _(ic):
    ic.s(circle(C, 3.8))
    for i in range(8):
        ic.f(circle(polar(C, 7.6, -90 + i * 45), 1.05))


@icon("thermometer.sun")
def _(ic):
    ic.s("M15 14.64 A3.8 3.8 0 1 0 20 14.64 V5 A2.5 2.5 0 0 0 15 5 Z", w=1.6)
    ic.f(circle((17.5, 17.5), 1.8))
    ic.s(polyline([(17.5, 16), (17.5, 8.5)]), w=1.6)
    sun = (7, 9.2)
    ic.s(circle(sun, 2.5), w=1.6)
    sun_rays(ic, sun, 4.2, 5.6, w=1.5)


@icon("drop.fill")
def _(ic):
    ic.f(drop((12, 14.6), 6.8, (12, 2)))


@icon("drop.degreesign")
def _(ic):
    ic.s(drop((10, 15), 6, (10, 3.5)))
    ic.s(circle((18.6, 5.2), 2.2), w=1.6)


# --- main --------------------------------------------------------------------------------

def read_names():
    text = NAMES_HEADER.read_text()
    body = text[text.index("kSymbolNames"):]
    body = body[body.index("{") + 1:body.index("};")]
    return re.findall(r'"([^"]+)"', body)


def render_all():
    names = read_names()
    missing = [n for n in names if n not in DRAWINGS]
    extra = [n for n in DRAWINGS if n not in names]
    if missing or extra:
        sys.exit(f"names without a drawing: {missing}; drawings without a name: {extra}")
    out = {}
    for name in names:
        ic = Icon()
        DRAWINGS[name](ic)
        out[name + ".svg"] = ic.svg()
    return out


def main(argv):
    files = render_all()
    check = "--check" in argv
    stale = [p.name for p in OUT_DIR.glob("*.svg") if p.name not in files] if OUT_DIR.exists() else []
    if check:
        differ = [n for n, t in files.items() if not (OUT_DIR / n).exists() or (OUT_DIR / n).read_text() != t]
        if differ or stale:
            sys.exit(f"out of date: {differ}; not generated: {stale}")
        return
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    for name in stale:
        (OUT_DIR / name).unlink()
    for name, text in files.items():
        (OUT_DIR / name).write_text(text)
    print(f"wrote {len(files)} symbols to {OUT_DIR.relative_to(ROOT)}")


if __name__ == "__main__":
    main(sys.argv[1:])
