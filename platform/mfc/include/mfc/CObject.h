/*
 * Gives derived classes a virtual destructor and an archive hook; protected constructors prevent
 * creating one alone.
 */
#pragma once

class CArchive;

// Root of the serialisable classes.
class CObject {
 public:
  virtual ~CObject() = default;
  virtual void Serialize(CArchive& archive);

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};
