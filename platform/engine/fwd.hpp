#pragma once
// Forward declarations of the engine's types, so headers that only pass them around stay light.

namespace swkit {
class Engine;
class Object;
class ObjectTable;
template <class T>
class Ref;
class SceneObject;
class Transform;
class Component;
class Behaviour;
class Texture2D;
class Material;
struct Rect;
struct Color;
struct LogEntry;
class Routine;
class EngineService;
class TypeInfo;
class LoadContext;
}  // namespace swkit
