// A link-time stand-in for the few R object functions that the .Call glue
// uses: vectors of the basic types, names, matrices and protection (a no-op).
// Objects live until fake_r::reset() or the end of the test program.
#define R_NO_REMAP
#include <Rinternals.h>

#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_r.h"

// One record serves every R type: type says which of the containers below holds the value, and the
// others stay empty. The SEXP members are plain links that own nothing.
struct SEXPREC {
  SEXPTYPE type = NILSXP;
  std::vector<int> ints;  // INTSXP and LGLSXP
  std::vector<double> reals;
  std::vector<double> raw;  // RAWSXP, in doubles so that it is aligned as R's vectors are
  std::vector<SEXP> elements;  // VECSXP and STRSXP
  std::string chars;           // CHARSXP
  // Null means no names; Rf_getAttrib turns that into R_NilValue for its callers.
  SEXP names = nullptr;
  int rows = -1;  // a matrix when at least 0
  int columns = -1;
};

namespace {

// Owns every object that make and strings create. Each record is a heap allocation of its own, so
// a SEXP stays valid while the deque grows.
std::deque<std::unique_ptr<SEXPREC>> &arena() {
  static std::deque<std::unique_ptr<SEXPREC>> objects;
  return objects;
}

// Lies outside the arena, so R_NilValue outlives free_objects. Code recognises nil by this one
// address.
SEXPREC nil_object;

SEXP make(SEXPTYPE type, R_xlen_t length) {
  arena().push_back(std::make_unique<SEXPREC>());
  SEXP x = arena().back().get();
  x->type = type;
  const size_t n = static_cast<size_t>(length);
  if (type == INTSXP || type == LGLSXP) x->ints.assign(n, 0);
  if (type == REALSXP) x->reals.assign(n, 0);
  // Rounds the byte count up to whole doubles, with at least one: 20 bytes give 20 / 8 + 1 = 3
  // doubles, and 0 bytes give 1, so RAW has storage to point at.
  if (type == RAWSXP) x->raw.assign(n / sizeof(double) + 1, 0);
  // Unset slots point to nil rather than null, so reading one gives a valid object.
  if (type == VECSXP || type == STRSXP) x->elements.assign(n, &nil_object);
  return x;
}

}  // namespace

namespace fake_r {

// Every SEXP handed out earlier dangles after this, including those a test still keeps in a
// variable.
void free_objects() { arena().clear(); }

SEXP integers(const std::vector<int> &values) {
  SEXP x = make(INTSXP, static_cast<R_xlen_t>(values.size()));
  x->ints = values;
  return x;
}

SEXP doubles(const std::vector<double> &values) {
  SEXP x = make(REALSXP, static_cast<R_xlen_t>(values.size()));
  x->reals = values;
  return x;
}

SEXP logicals(const std::vector<int> &values) {
  SEXP x = make(LGLSXP, static_cast<R_xlen_t>(values.size()));
  x->ints = values;
  return x;
}

// Searches in order, so the first of two equal names wins. A list without names, or an object
// without elements, gives nil.
SEXP element(SEXP list, const std::string &name) {
  for (size_t i = 0; i < list->elements.size(); ++i)
    if (list->names != nullptr && list->names->elements[i]->chars == name)
      return list->elements[i];
  return &nil_object;
}

SEXP strings(const std::vector<std::string> &values) {
  SEXP x = make(STRSXP, static_cast<R_xlen_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    // Each string becomes a CHARSXP of its own, even when two texts are equal, so compare the text
    // and not the pointers.
    arena().push_back(std::make_unique<SEXPREC>());
    x->elements[i] = arena().back().get();
    x->elements[i]->type = CHARSXP;
    x->elements[i]->chars = values[i];
  }
  return x;
}

// Changes x itself and returns the same handle; names given before are replaced.
SEXP named(SEXP x, const std::vector<std::string> &names) {
  x->names = strings(names);
  return x;
}

// The elements are linked, not copied, so a later change to one shows through the list. Pair i
// supplies both element i and name i, the match that element relies on.
SEXP list(const std::vector<std::pair<std::string, SEXP>> &elements) {
  SEXP x = make(VECSXP, static_cast<R_xlen_t>(elements.size()));
  std::vector<std::string> names;
  for (size_t i = 0; i < elements.size(); ++i) {
    x->elements[i] = elements[i].second;
    names.push_back(elements[i].first);
  }
  return named(x, names);
}

// Here i counts from 0 and must be below the length; nothing checks it.
std::string chars(SEXP string_vector, int i) {
  return string_vector->elements[static_cast<size_t>(i)]->chars;
}

}  // namespace fake_r

extern "C" {

SEXP R_NilValue = &nil_object;
// Can stay null because the attribute functions below ignore the symbol they are given.
SEXP R_NamesSymbol = nullptr;
int R_NaInt = INT_MIN;
// A separate object, so that a comparison with R_NaString by address matches neither nil nor a
// string made in the arena.
SEXPREC na_string_object;
SEXP R_NaString = &na_string_object;

SEXP Rf_allocVector(SEXPTYPE type, R_xlen_t length) { return make(type, length); }

SEXP Rf_allocMatrix(SEXPTYPE type, int rows, int columns) {
  // The cast comes before the product so that it is computed in R_xlen_t: 50000 by 50000 is 2.5e9,
  // more than an int holds.
  SEXP x = make(type, static_cast<R_xlen_t>(rows) * columns);
  x->rows = rows;
  x->columns = columns;
  return x;
}

// Nothing is collected before free_objects, so protection has no work to do and an unbalanced
// count does not show up here.
SEXP Rf_protect(SEXP x) { return x; }
void Rf_unprotect(int) {}
int TYPEOF(SEXP x) { return static_cast<int>(x->type); }

R_xlen_t XLENGTH(SEXP x) {
  switch (x->type) {
    case INTSXP:
    case LGLSXP:
      return static_cast<R_xlen_t>(x->ints.size());
    case REALSXP:
      return static_cast<R_xlen_t>(x->reals.size());
    case VECSXP:
    case STRSXP:
      return static_cast<R_xlen_t>(x->elements.size());
    // Types without a counted container, nil among them, report length 0.
    default:
      return 0;
  }
}

int *INTEGER(SEXP x) { return x->ints.data(); }
int *LOGICAL(SEXP x) { return x->ints.data(); }
double *REAL(SEXP x) { return x->reals.data(); }
Rbyte *RAW(SEXP x) { return reinterpret_cast<Rbyte *>(x->raw.data()); }
// Tests for 0 and not for a positive count, so a matrix with no rows is still a matrix; plain
// vectors keep the -1.
Rboolean Rf_isMatrix(SEXP x) { return x->rows >= 0 ? TRUE : FALSE; }
int Rf_nrows(SEXP x) { return x->rows; }
int Rf_ncols(SEXP x) { return x->columns; }

// Copies exactly length bytes, so text needs no terminating zero, but length must not be negative.
SEXP Rf_mkCharLen(const char *text, int length) {
  SEXP x = make(CHARSXP, 0);
  x->chars.assign(text, static_cast<size_t>(length));
  return x;
}

SEXP Rf_mkChar(const char *text) { return Rf_mkCharLen(text, static_cast<int>(strlen(text))); }

SEXP Rf_mkString(const char *text) {
  SEXP x = make(STRSXP, 1);
  x->elements[0] = Rf_mkChar(text);
  return x;
}

SEXP Rf_ScalarInteger(int value) { return fake_r::integers({value}); }

// Stores the handle only; i must lie within the length fixed at allocation.
void SET_STRING_ELT(SEXP x, R_xlen_t i, SEXP value) { x->elements[static_cast<size_t>(i)] = value; }

SEXP SET_VECTOR_ELT(SEXP x, R_xlen_t i, SEXP value) {
  x->elements[static_cast<size_t>(i)] = value;
  return value;
}

SEXP STRING_ELT(SEXP x, R_xlen_t i) { return x->elements[static_cast<size_t>(i)]; }
SEXP VECTOR_ELT(SEXP x, R_xlen_t i) { return x->elements[static_cast<size_t>(i)]; }
const char *R_CHAR(SEXP x) { return x->chars.c_str(); }
// Answers with the names whichever attribute is asked for.
SEXP Rf_getAttrib(SEXP x, SEXP) { return x->names != nullptr ? x->names : R_NilValue; }

SEXP Rf_setAttrib(SEXP x, SEXP, SEXP value) {
  x->names = value;  // the glue sets names only
  return value;
}

}  // extern "C"
