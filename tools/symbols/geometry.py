"""Path-building helpers for the symbol drawings (24 x 24 grid, y pointing down).

Angles are in degrees and grow clockwise on screen (0 = east, 90 = south), matching the
SVG arc sweep flag 1.
"""

import math

STROKE = 1.8


def num(v):
    """Compact, deterministic number formatting for path data."""
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pt(p):
    return f"{num(p[0])} {num(p[1])}"


def polar(c, r, a):
    t = math.radians(a)
    return (c[0] + r * math.cos(t), c[1] + r * math.sin(t))


def add(p, q):
    return (p[0] + q[0], p[1] + q[1])


def sub(p, q):
    return (p[0] - q[0], p[1] - q[1])


def scale(p, k):
    return (p[0] * k, p[1] * k)


def length(v):
    return math.hypot(v[0], v[1])


def unit(v):
    n = length(v)
    return (v[0] / n, v[1] / n)


def rotate(p, a, c=(12, 12)):
    t = math.radians(a)
    x, y = p[0] - c[0], p[1] - c[1]
    return (c[0] + x * math.cos(t) - y * math.sin(t), c[1] + x * math.sin(t) + y * math.cos(t))


# --- path data --------------------------------------------------------------------------

def polyline(pts):
    return "M" + pt(pts[0]) + "".join(" L" + pt(p) for p in pts[1:])


def polygon(pts):
    return polyline(pts) + " Z"


def circle(c, r):
    """A full circle as path data (usable inside compound even-odd paths)."""
    a, b = (c[0] - r, c[1]), (c[0] + r, c[1])
    return f"M{pt(a)} A{num(r)} {num(r)} 0 1 0 {pt(b)} A{num(r)} {num(r)} 0 1 0 {pt(a)} Z"


def arc(c, r, a0, a1):
    """An open arc from angle a0 to a1 (clockwise when a1 > a0)."""
    sweep = 1 if a1 > a0 else 0
    large = 1 if abs(a1 - a0) > 180 else 0
    return f"M{pt(polar(c, r, a0))} A{num(r)} {num(r)} 0 {large} {sweep} {pt(polar(c, r, a1))}"


def rrect(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    return (f"M{pt((x + r, y))} H{num(x + w - r)} A{num(r)} {num(r)} 0 0 1 {pt((x + w, y + r))}"
            f" V{num(y + h - r)} A{num(r)} {num(r)} 0 0 1 {pt((x + w - r, y + h))}"
            f" H{num(x + r)} A{num(r)} {num(r)} 0 0 1 {pt((x, y + h - r))}"
            f" V{num(y + r)} A{num(r)} {num(r)} 0 0 1 {pt((x + r, y))} Z")


def rounded_polygon(pts, r):
    """A closed polygon whose corners are rounded by quadratic curves cut r from each vertex."""
    n = len(pts)
    parts = []
    for i in range(n):
        prev, cur, nxt = pts[i - 1], pts[i], pts[(i + 1) % n]
        a = add(cur, scale(unit(sub(prev, cur)), min(r, length(sub(prev, cur)) / 2)))
        b = add(cur, scale(unit(sub(nxt, cur)), min(r, length(sub(nxt, cur)) / 2)))
        parts.append(("M" if i == 0 else " L") + pt(a) + f" Q{pt(cur)} {pt(b)}")
    return "".join(parts) + " Z"


def _line_intersection(p, d, q, e):
    den = d[0] * e[1] - d[1] * e[0]
    if abs(den) < 1e-9:
        return None
    t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / den
    return add(p, scale(d, t))


def stroke_outline(pts, w):
    """The outline of an open polyline stroked with width w: mitred joins, round caps.

    Used where a stroked glyph has to be cut out of a filled shape with the even-odd rule.
    The polyline must not fold back on itself.
    """
    h = w / 2
    dirs = [unit(sub(pts[i + 1], pts[i])) for i in range(len(pts) - 1)]
    normals = [(-d[1], d[0]) for d in dirs]

    def side(sign):
        out = [add(pts[0], scale(normals[0], sign * h))]
        for i in range(1, len(pts) - 1):
            p = add(pts[i], scale(normals[i - 1], sign * h))
            q = add(pts[i], scale(normals[i], sign * h))
            x = _line_intersection(p, dirs[i - 1], q, dirs[i])
            out.append(x if x else p)
        out.append(add(pts[-1], scale(normals[-1], sign * h)))
        return out

    left, right = side(1), side(-1)
    d = "M" + pt(left[0]) + "".join(" L" + pt(p) for p in left[1:])
    d += f" A{num(h)} {num(h)} 0 0 0 {pt(right[-1])}"
    d += "".join(" L" + pt(p) for p in reversed(right[:-1]))
    d += f" A{num(h)} {num(h)} 0 0 0 {pt(left[0])} Z"
    return d


def cross(c, arm, half, angle=0.0):
    """A plus-shaped polygon (union of two bars) centred at c, optionally rotated."""
    a, h = arm, half
    local = [(-h, -a), (h, -a), (h, -h), (a, -h), (a, h), (h, h),
             (h, a), (-h, a), (-h, h), (-a, h), (-a, -h), (-h, -h)]
    return polygon([rotate(add(c, p), angle, c) for p in local])


def star(c, r_out, r_in, points=5, a0=-90.0):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        pts.append(polar(c, r, a0 + i * 180.0 / points))
    return pts


def sparkle(c, s, k=0.16):
    """A four-pointed sparkle with concave sides."""
    x, y = c
    q = s * k
    return (f"M{pt((x, y - s))} Q{pt((x + q, y - q))} {pt((x + s, y))}"
            f" Q{pt((x + q, y + q))} {pt((x, y + s))}"
            f" Q{pt((x - q, y + q))} {pt((x - s, y))}"
            f" Q{pt((x - q, y - q))} {pt((x, y - s))} Z")


def chevron(tip, direction, size, spread=45.0):
    """Points of an open arrowhead whose tip points along `direction` (degrees)."""
    return [polar(tip, size, direction + 180 - spread), tip, polar(tip, size, direction + 180 + spread)]


def drop(c, r, tip):
    """A drop: a circle of radius r at c joined to a pointed tip by tangent lines."""
    v = sub(tip, c)
    dist = length(v)
    base = math.degrees(math.atan2(v[1], v[0]))
    off = math.degrees(math.acos(r / dist))
    a = polar(c, r, base + off)
    b = polar(c, r, base - off)
    return f"M{pt(tip)} L{pt(a)} A{num(r)} {num(r)} 0 1 1 {pt(b)} Z"


def hexagon(c, r, a0=-90.0):
    return [polar(c, r, a0 + 60 * i) for i in range(6)]


# --- hiding lines behind shapes ---------------------------------------------------------

def sample_rrect(x, y, w, h, r, steps=8):
    """Closed point list along a rounded rectangle, clockwise from the top edge."""
    pts = []
    corners = [((x + w - r, y + r), -90), ((x + w - r, y + h - r), 0),
               ((x + r, y + h - r), 90), ((x + r, y + r), 180)]
    for c, a0 in corners:
        for i in range(steps + 1):
            pts.append(polar(c, r, a0 + 90.0 * i / steps))
    pts.append(pts[0])
    return pts


def sample_circle(c, r, n=72):
    return [polar(c, r, 360.0 * i / n) for i in range(n + 1)]


def outside(pts, hidden, step=0.05):
    """Splits a polyline into the runs that lie outside `hidden` (a point predicate)."""
    runs, cur = [], []
    for i in range(len(pts) - 1):
        a, b = pts[i], pts[i + 1]
        n = max(1, int(math.ceil(length(sub(b, a)) / step)))
        for j in range(n + (1 if i == len(pts) - 2 else 0)):
            p = add(a, scale(sub(b, a), j / n))
            if hidden(p):
                if len(cur) > 1:
                    runs.append(cur)
                cur = []
            else:
                cur.append(p)
    if len(cur) > 1:
        runs.append(cur)
    return [_simplify(r) for r in runs]


def _simplify(pts, tol=0.01):
    out = [pts[0]]
    for i in range(1, len(pts) - 1):
        a, b, c = out[-1], pts[i], pts[i + 1]
        ab, ac = sub(b, a), sub(c, a)
        if abs(ab[0] * ac[1] - ab[1] * ac[0]) / max(length(ac), 1e-9) > tol:
            out.append(b)
    out.append(pts[-1])
    return out


def in_rrect(x, y, w, h, r, margin):
    """Predicate: the point lies within the rounded rectangle grown by `margin`."""
    def test(p):
        cx = min(max(p[0], x + r), x + w - r)
        cy = min(max(p[1], y + r), y + h - r)
        return length(sub(p, (cx, cy))) <= r + margin
    return test


def in_circle(c, r):
    return lambda p: length(sub(p, c)) <= r


def in_polygon(poly, margin=0.0):
    """Predicate: inside the polygon, or within `margin` of its edges."""
    def dist_seg(p, a, b):
        ab = sub(b, a)
        t = max(0.0, min(1.0, ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1]) / (ab[0] ** 2 + ab[1] ** 2)))
        return length(sub(p, add(a, scale(ab, t))))

    def test(p):
        inside = False
        n = len(poly)
        for i in range(n):
            a, b = poly[i], poly[(i + 1) % n]
            if (a[1] > p[1]) != (b[1] > p[1]):
                x = a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
                if x > p[0]:
                    inside = not inside
        return inside or min(dist_seg(p, poly[i], poly[(i + 1) % len(poly)]) for i in range(len(poly))) <= margin
    return test
