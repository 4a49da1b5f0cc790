// A growable array of plain values on malloc, freed with its owner.
//
// The library's own template rather than std::vector: instances of the
// standard library's templates keep default visibility and would join the
// shared object's exported names; and a failed allocation is a false return
// here, not an exception to catch.
#ifndef TARNWICK_COMMON_BUFFER_H
#define TARNWICK_COMMON_BUFFER_H

#include <stdlib.h>
#include <string.h>

namespace tarnwick {

template <typename T>
struct Buffer {
  T *data = nullptr;
  size_t size = 0;

  Buffer() = default;
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  ~Buffer() { free(data); }

  // Grows or shrinks to `count` entries; new entries are zero bytes. False,
  // with the buffer unchanged, when memory runs out.
  bool resize(size_t count) {
    if (count == size) return true;
    T *const grown = static_cast<T *>(realloc(data, (count > 0 ? count : 1) * sizeof(T)));
    if (grown == nullptr) return false;
    if (count > size) memset(static_cast<void *>(grown + size), 0, (count - size) * sizeof(T));
    data = grown;
    size = count;
    return true;
  }
  // At least `count` entries, growing by doubling.
  bool reserve(size_t count) { return count <= size || resize(count > 2 * size ? count : 2 * size); }
  // The first `count` entries zero bytes, for a block whose old contents
  // are of no use: a shorter buffer is replaced (growing by doubling) rather
  // than copied. False, with the buffer unchanged, when memory runs out.
  bool zero(size_t count) {
    if (count <= size) {
      if (count > 0) memset(static_cast<void *>(data), 0, count * sizeof(T));
      return true;
    }
    const size_t grown_size = count > 2 * size ? count : 2 * size;
    T *const grown = static_cast<T *>(calloc(grown_size, sizeof(T)));
    if (grown == nullptr) return false;
    free(data);
    data = grown;
    size = grown_size;
    return true;
  }
  bool fill(size_t count, const T &value) {
    if (!resize(count)) return false;
    for (size_t i = 0; i < count; ++i) data[i] = value;
    return true;
  }
  T &operator[](size_t i) { return data[i]; }
  const T &operator[](size_t i) const { return data[i]; }
};

}  // namespace tarnwick

#endif
