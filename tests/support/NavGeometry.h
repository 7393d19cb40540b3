#pragma once
#include <functional>
#include <vector>

#include "engine/math/Vector3.h"

namespace vantor::testgeo {

// A grid of quads over [x0,x1]x[z0,z1] with heights from f, wound clockwise seen from above.
inline void AddGrid(std::vector<engine::Vector3>& v, std::vector<int>& idx, float x0, float z0, float x1, float z1,
                    int nx, int nz, const std::function<float(float, float)>& f) {
    int base = int(v.size());
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= nz; ++j) {
            float x = x0 + (x1 - x0) * float(i) / float(nx), z = z0 + (z1 - z0) * float(j) / float(nz);
            v.emplace_back(x, f(x, z), z);
        }
    auto at = [&](int i, int j) { return base + i * (nz + 1) + j; };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < nz; ++j) {
            idx.insert(idx.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
            idx.insert(idx.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        }
}

}  // namespace vantor::testgeo
