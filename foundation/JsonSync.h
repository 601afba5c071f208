// TJsonSyncReader and TJsonSyncWriter: the syncer (foundation/Sync.h) over
// one RapidJSON object. The reader reads the fields of an object it does not
// own (the document outlives it); the writer adds members to an object with
// the document's allocator, in the order the Sync function names them, so
// the written text keeps that order. Keys are string literals (the writer
// keeps a pointer to them, not a copy).
//
// This header includes RapidJSON: include it only from .cpp files that read
// or write JSON. One syncer per record tree, on one thread.
#pragma once

#include <rapidjson/document.h>

#include <deque>
#include <vector>

#include "foundation/Sync.h"

class TJsonSyncReader final : public TSyncer {
 public:
  explicit TJsonSyncReader(const rapidjson::Value& object, int32_t version = 0);

  using TSyncer::Sync;
  bool IsLoading() const override { return true; }
  ESyncKind KindOf(const char* key) const override;
  void Sync(const char* key, float& value) override;
  void Sync(const char* key, double& value) override;
  void Sync(const char* key, bool& value) override;
  void Sync(const char* key, std::string& value) override;
  void Sync(const char* key, std::vector<float>& values) override;
  void Sync(const char* key, std::vector<TSyncNamedNumber>& members) override;
  size_t BeginList(const char* key, size_t count) override;
  bool BeginItem(size_t index) override;
  void EndItem() override;
  void EndList() override;

 protected:
  void SyncInt(const char* key, int32_t& value, int32_t fallback) override;

 private:
  const rapidjson::Value* Find(const char* key) const;

  // The records being read, innermost last, and the lists they sit in.
  std::vector<const rapidjson::Value*> mRecords;
  std::vector<const rapidjson::Value*> mLists;
};

class TJsonSyncWriter final : public TSyncer {
 public:
  TJsonSyncWriter(rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator,
                  int32_t version = 0);

  using TSyncer::Sync;
  bool IsLoading() const override { return false; }
  ESyncKind KindOf(const char*) const override { return ESyncKind::Absent; }
  void Sync(const char* key, float& value) override;
  void Sync(const char* key, double& value) override;
  void Sync(const char* key, bool& value) override;
  void Sync(const char* key, std::string& value) override;
  void Sync(const char* key, std::vector<float>& values) override;
  void Sync(const char* key, std::vector<TSyncNamedNumber>& members) override;
  size_t BeginList(const char* key, size_t count) override;
  bool BeginItem(size_t index) override;
  void EndItem() override;
  void EndList() override;

 protected:
  void SyncInt(const char* key, int32_t& value, int32_t fallback) override;

 private:
  void Put(const char* key, rapidjson::Value value);

  rapidjson::Document::AllocatorType& mAllocator;
  // The object being filled, innermost last (the first is the caller's);
  // lists being filled with the key they go under.
  std::vector<rapidjson::Value*> mRecords;
  struct TOpenList {
    const char* key;
    rapidjson::Value array;
    rapidjson::Value item;
  };
  std::deque<TOpenList> mLists;  // a deque: records point into its elements
};
