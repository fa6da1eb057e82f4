// The engine's matrix product, matrix-times-vector and inverse against GLM's
// on the same values. Both sides keep the result in the loop's input, so each
// iteration depends on the last and nothing is folded away.

#include <benchmark/benchmark.h>

#include <cstring>

#include <glm/glm.hpp>

#include "graphics/ZGLEasingCurve.h"
#include "graphics/ZGLMatrix.h"

namespace {

// A rotation with a small scale: repeated products neither overflow nor
// vanish over a benchmark's run.
ZGLMatrix sampleMatrix() {
  ZGLMatrix matrix = makeRotationZMatrix4(0.001f);
  translateMatrix4(matrix, 0.5f, -0.25f, 0.125f);
  return matrix;
}

glm::mat4 toGLM(const ZGLMatrix& matrix) {
  glm::mat4 result;
  std::memcpy(&result[0][0], matrix.m, sizeof(matrix.m));
  return result;
}

void engineMultiply(benchmark::State& state) {
  const ZGLMatrix step = sampleMatrix();
  ZGLMatrix matrix;
  for (auto _ : state) {
    matrix = multiplyMatrix4(matrix, step);
    benchmark::DoNotOptimize(matrix);
  }
}
BENCHMARK(engineMultiply);

void glmMultiply(benchmark::State& state) {
  const glm::mat4 step = toGLM(sampleMatrix());
  glm::mat4 matrix(1.0f);
  for (auto _ : state) {
    matrix = matrix * step;
    benchmark::DoNotOptimize(matrix);
  }
}
BENCHMARK(glmMultiply);

void engineTransform(benchmark::State& state) {
  const ZGLMatrix matrix = sampleMatrix();
  ZGLVector4 vector{1, 2, 3, 1};
  for (auto _ : state) {
    transformVector4(matrix, vector);
    benchmark::DoNotOptimize(vector);
  }
}
BENCHMARK(engineTransform);

void glmTransform(benchmark::State& state) {
  const glm::mat4 matrix = toGLM(sampleMatrix());
  glm::vec4 vector(1, 2, 3, 1);
  for (auto _ : state) {
    vector = matrix * vector;
    benchmark::DoNotOptimize(vector);
  }
}
BENCHMARK(glmTransform);

void engineInvert(benchmark::State& state) {
  ZGLMatrix matrix = sampleMatrix();
  for (auto _ : state) {
    matrix = invertMatrix4(matrix);
    benchmark::DoNotOptimize(matrix);
  }
}
BENCHMARK(engineInvert);

void glmInvert(benchmark::State& state) {
  glm::mat4 matrix = toGLM(sampleMatrix());
  for (auto _ : state) {
    matrix = glm::inverse(matrix);
    benchmark::DoNotOptimize(matrix);
  }
}
BENCHMARK(glmInvert);

// An animated transform's frame step: sixteen curve evaluations, against
// GLM's element-wise mix, the same work for a straight lerp.
void engineInterpolate(benchmark::State& state) {
  const ZGLMatrix from;
  const ZGLMatrix to = sampleMatrix();
  const ZGLEasingCurve curve;
  float t = 0;
  for (auto _ : state) {
    ZGLMatrix matrix = interpolateMatrix4(from, to, curve, t);
    benchmark::DoNotOptimize(matrix);
    t = t < 1 ? t + 0.001f : 0;
  }
}
BENCHMARK(engineInterpolate);

void glmInterpolate(benchmark::State& state) {
  const glm::mat4 from(1.0f);
  const glm::mat4 to = toGLM(sampleMatrix());
  float t = 0;
  for (auto _ : state) {
    glm::mat4 matrix = from + (to - from) * t;
    benchmark::DoNotOptimize(matrix);
    t = t < 1 ? t + 0.001f : 0;
  }
}
BENCHMARK(glmInterpolate);

}  // namespace
