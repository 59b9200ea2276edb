// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A set of the members of an enumeration, held in the bits of a Storage word: member n is bit n.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

// Packs a choice of enumeration members into one unsigned word, so that a set is copied, compared
// and stored as a plain number. Bit turns a member into its mask, and the list constructor,
// Contains, Include and Exclude work through it; the operators combine whole words and rebuild a
// set with FromBits. Bits and FromBits carry a set to its number and back unchanged, without
// checking that each bit has a member.
template <class Enum, class Storage>
class TEnumSet {
  static_assert(std::is_enum_v<Enum> && std::is_unsigned_v<Storage>);

 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<Enum> members) {
    for (Enum m : members) bits_ = static_cast<Storage>(bits_ | Bit(m));
  }
  static constexpr TEnumSet FromBits(Storage bits) {
    TEnumSet s;
    s.bits_ = bits;
    return s;
  }

  constexpr Storage Bits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool Contains(Enum m) const { return (bits_ & Bit(m)) != 0; }
  constexpr TEnumSet& Include(Enum m) {
    bits_ = static_cast<Storage>(bits_ | Bit(m));
    return *this;
  }
  constexpr TEnumSet& Exclude(Enum m) {
    bits_ = static_cast<Storage>(bits_ & ~Bit(m));
    return *this;
  }

  // Union, intersection and difference.
  friend constexpr TEnumSet operator|(TEnumSet a, TEnumSet b) {
    return FromBits(static_cast<Storage>(a.bits_ | b.bits_));
  }
  friend constexpr TEnumSet operator&(TEnumSet a, TEnumSet b) {
    return FromBits(static_cast<Storage>(a.bits_ & b.bits_));
  }
  friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) {
    return FromBits(static_cast<Storage>(a.bits_ & ~b.bits_));
  }
  constexpr TEnumSet& operator|=(TEnumSet b) { return *this = *this | b; }
  constexpr TEnumSet& operator&=(TEnumSet b) { return *this = *this & b; }
  constexpr TEnumSet& operator-=(TEnumSet b) { return *this = *this - b; }
  friend constexpr bool operator==(TEnumSet, TEnumSet) = default;

 private:
  // A member's number must be below the number of bits in Storage. For goAutoDither, member 10,
  // the mask is 1 << 10 = 1024.
  static constexpr Storage Bit(Enum m) { return static_cast<Storage>(Storage(1) << static_cast<unsigned>(m)); }
  Storage bits_ = 0;
};
