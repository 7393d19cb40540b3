-- Base script of the binding layer: run once by LuaState:Start() through the script reader.
-- Bundles carry it as "VantorBase.lua".
vantor = vantor or {}
vantor.traceback = debug.traceback
vantor.IsNull = IsNull
