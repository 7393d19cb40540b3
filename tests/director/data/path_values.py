#!/usr/bin/env python3
"""Writes path_values.txt: reference values for the path maths, computed from the formulas
independently of the C++ code.

  spline p0x p0y p0z p1x ... p3z s  x y z    uniform Catmull-Rom from p1 to p2, s limited to 0..1
  speed vb ve T D t  distance                speed rising linearly to a peak at T/2, then to ve
"""


def spline(p0, p1, p2, p3, s):
    s = min(max(s, 0.0), 1.0)
    # Catmull-Rom as the cubic Hermite curve with tangents (p2 - p0) / 2 and (p3 - p1) / 2.
    h00 = 2 * s**3 - 3 * s**2 + 1
    h10 = s**3 - 2 * s**2 + s
    h01 = -2 * s**3 + 3 * s**2
    h11 = s**3 - s**2
    return [h00 * b + h10 * (c - a) / 2 + h01 * c + h11 * (d - b) / 2 for a, b, c, d in zip(p0, p1, p2, p3)]


def distance(vb, ve, T, D, t):
    if t >= T:
        return D
    if D <= 0 or t <= 0:
        return 0.0
    h = T / 2
    # Peak speed vm: area of the two trapezoids h(vb + vm)/2 + h(vm + ve)/2 equals D.
    vm = 2 * D / T - (vb + ve) / 2
    # Closed forms of the distance under each half of the speed profile.
    if t < h:
        a = (vm - vb) / h
        return vb * t + a * t * t / 2
    tau = t - h
    a = (ve - vm) / h
    return h * (vb + vm) / 2 + vm * tau + a * tau * tau / 2


def main():
    lines = []
    pts = [
        ([0, 0, 0], [1, 0, 0], [2, 1, 0], [3, 1, 1]),
        ([-1, 2, 0], [0, 0, 0], [4, 0, 0], [5, 3, -2]),
        ([1, 1, 1], [1, 1, 1], [1, 1, 1], [1, 1, 1]),
        ([0, 0, 0], [0, 0, 5], [5, 0, 5], [5, 0, 0]),
    ]
    for p in pts:
        for s in (-0.5, 0.0, 0.25, 0.5, 0.75, 0.99, 1.0, 1.5):
            v = spline(*p, s)
            flat = [c for q in p for c in q]
            lines.append("spline " + " ".join(repr(float(c)) for c in flat) + " %r " % s + " ".join("%.9g" % c for c in v))
    cases = [(1, 3, 2, 4), (2, 2, 4, 8), (0, 0, 1, 5), (5, 1, 3, 6), (0.5, 4, 2.5, 3)]
    for vb, ve, T, D in cases:
        for t in (-1, 0, T / 4, T / 2 - 1e-3, T / 2, T / 2 + 1e-3, 3 * T / 4, T - 1e-3, T, T + 1):
            lines.append("speed %r %r %r %r %r %.9g" % (float(vb), float(ve), float(T), float(D), float(t), distance(vb, ve, T, D, t)))
    for vb, ve, T, D, t in ((1, 1, 2, 0, 1), (1, 1, 2, -3, 1), (1, 1, 0, 4, 0), (1, 1, -1, 4, 0.5)):
        lines.append("speed %r %r %r %r %r %.9g" % (float(vb), float(ve), float(T), float(D), float(t), distance(vb, ve, T, D, t)))
    with open(__file__.replace("path_values.py", "path_values.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
