-- Ardour's side of check_ardour.sh, run by ardour7-lua (Ardour's headless Lua session tool)
-- on its dummy audio backend:
--   ardour7-lua ardour_session.lua create DIR NAME URI CHANNEL SMOOTH MATCH AVERAGE
--     a new session: a stereo track "main" and a mono track "reference", each with 1.5 s of
--     pink noise recorded from the backend's generators (a separate generator per port); the
--     plug-in URI on "main", its side-chain input fed by the output of "reference", its four
--     analysis settings set to these values through their control ports; saved once the
--     plug-in has run with them.
--   ardour7-lua ardour_session.lua reload DIR NAME URI CHANNEL SMOOTH MATCH AVERAGE
--     loads the session, checks that the plug-in and its side-chain came back with the
--     settings' ports at these values, saves.
--   ardour7-lua ardour_session.lua export DIR NAME URI OUT_DIR PRESET_ID
--     loads the session and exports the master bus three times: the plug-in active, bypassed
--     through its lv2:enabled port or VST3 bypass parameter (its own code runs) and deactivated
--     (Ardour skips it); the three files must hold the same samples, which are not all silent.
-- The plug-in is an LV2 one, or a VST3 one when $DUOSCOPE_PLUGIN_TYPE is "VST3" (URI is then its
-- class ID, as Ardour writes it; bypassed through its bypass parameter).
-- Messages go to stderr, each result line starting with "ardour: "; any failure is a Lua
-- error, which ends the tool with status 1.

local mode, dir, name, uri = arg[1], arg[2], arg[3], arg[4]
assert(mode and dir and name and uri, "usage: ardour_session.lua MODE DIR NAME URI [...]")
local kind = os.getenv("DUOSCOPE_PLUGIN_TYPE") or "LV2"
assert(kind == "LV2" or kind == "VST3", "DUOSCOPE_PLUGIN_TYPE is neither LV2 nor VST3")
local plugin_type = kind == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2

local kRate = 48000
local kFrames = 72000  -- 1.5 s
local NoGroup = PBD.GroupControlDisposition.NoGroup

local function say(text)
  io.stderr:write("ardour: " .. text .. "\n")
end

local function check(condition, text)
  if not condition then error("FAIL: " .. text, 0) end
end

-- The plug-in insert on "main": the first plug-in, which must be ours.
local function our_insert(main)
  local proc = main:nth_plugin(0)
  check(not proc:isnil(), "no plug-in on the track \"main\"")
  local insert = proc:to_plugininsert()
  check(not insert:isnil(), "the first plug-in of \"main\" is not a plug-in insert")
  local plugin = insert:plugin(0)
  check(not plugin:isnil(), "the insert on \"main\" holds no plug-in (not found?)")
  check(plugin:unique_id() == uri,
    "the plug-in on \"main\" is " .. plugin:unique_id() .. ", not " .. uri)
  check(main:nth_plugin(1):isnil(), "more than one plug-in on \"main\"")
  return insert
end

-- The side-chain input of the insert: one port, connected to the reference's (mono) output,
-- and the plug-in's side-chain pin (its third input) fed from it.
local function check_sidechain(insert, reference)
  check(insert:has_sidechain(), "the plug-in has no side-chain input")
  local sc = insert:sidechain_input()
  check(not sc:isnil() and sc:n_ports():n_audio() == 1, "the side-chain input has not one port")
  local port = sc:audio(0)
  local source = reference:output():audio(0):name()
  check(port:connected_to(source), port:name() .. " is not connected to " .. source)
  check(reference:output():n_ports():n_audio() == 1, "the reference track's output is not mono")
  -- Pins: the two main inputs come from the track's channels, the side-chain pin from the
  -- buffer after them, which the side-chain input fills.
  local map = insert:input_map(0)
  local audio = ARDOUR.DataType("audio")
  check(map:count():n_audio() == 3 and map:get(audio, 2) == 2,
    "the side-chain pin is not fed by the side-chain input")
  return port:name() .. " <- " .. source
end

-- The automation controls of the plug-in's setting ports, found by their names, in the
-- settings' order.
local kSettingNames = {"Channel", "Smoothing", "Level match", "Averaging"}
local function setting_controls(insert)
  local plugin = insert:plugin(0)
  local controls = {}
  for k, label in ipairs(kSettingNames) do
    for i = 0, plugin:parameter_count() - 1 do
      if plugin:parameter_label(i) == label and plugin:parameter_is_input(i) and
         plugin:parameter_is_control(i) then
        local param = Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i)
        controls[k] = insert:to_automatable():automation_control(param, false)
      end
    end
    check(controls[k] and not controls[k]:isnil(), "the plug-in has no control port " .. label)
  end
  return controls
end

-- The settings' values given after the URI.
local function setting_values()
  local values = {}
  for k = 1, #kSettingNames do
    values[k] = tonumber(arg[4 + k])
    check(values[k], "usage: ardour_session.lua " .. mode ..
      " DIR NAME URI CHANNEL SMOOTH MATCH AVERAGE")
  end
  return values
end

local function load(path, snapshot)
  check(load_session(path, snapshot), "cannot load the session " .. path)
end

local function tracks()
  local main = Session:route_by_name("main")
  local reference = Session:route_by_name("reference")
  check(not main:isnil() and not reference:isnil(),
    "the tracks \"main\" and \"reference\" are not there")
  return main, reference
end

-- The "data" chunk of a WAV file, and its format fields.
local function wav_data(path)
  local f = assert(io.open(path, "rb"))
  local bytes = f:read("a")
  f:close()
  check(bytes:sub(1, 4) == "RIFF" and bytes:sub(9, 12) == "WAVE", path .. " is not a WAV file")
  local pos, channels, format, bits = 13, nil, nil, nil
  while pos + 8 <= #bytes do
    local id, size = bytes:sub(pos, pos + 3), string.unpack("<I4", bytes, pos + 4)
    if id == "fmt " then
      format, channels = string.unpack("<I2I2", bytes, pos + 8)
      bits = string.unpack("<I2", bytes, pos + 22)
    elseif id == "data" then
      return bytes:sub(pos + 8, pos + 7 + size), channels, format, bits
    end
    pos = pos + 8 + size + (size % 2)
  end
  error("FAIL: " .. path .. " has no data chunk", 0)
end

-- How the samples of two exports differ ("N samples differ, the first at frame F"), or nil.
local function difference(a, b)
  if #a ~= #b then return "the lengths differ" end
  if a == b then return nil end
  local count, first = 0, nil
  for i = 1, #a - 3, 4 do
    if a:sub(i, i + 3) ~= b:sub(i, i + 3) then
      count = count + 1
      first = first or (i - 1) // 8
    end
  end
  return count .. " samples differ, the first at frame " .. first
end

local function peak(data)
  local p = 0.0
  for i = 1, #data - 3, 4 do
    local v = math.abs(string.unpack("<f", data, i))
    if v > p then p = v end
  end
  return p
end

if mode == "create" then
  -- Each capture port of the dummy backend plays a pink noise generator of its own.
  AudioEngine:set_backend("None (Dummy)", "", "")
  AudioEngine:set_device_name("Pink Noise")
  AudioEngine:set_sample_rate(kRate)
  check(AudioEngine:start(false) == 0, "the dummy backend does not start")
  check(create_session(dir, name, kRate), "cannot create the session " .. dir)

  local order, normal = ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal
  local main = Session:new_audio_track(2, 2, nil, 1, "main", order, normal, false, true):front()
  local reference =
    Session:new_audio_track(1, 1, nil, 1, "reference", order, normal, false, true):front()
  check(not main:isnil() and not reference:isnil(), "cannot add the tracks")
  main:input():disconnect_all(nil)
  reference:input():disconnect_all(nil)
  check(main:input():audio(0):connect("system:capture_1") == 0 and
        main:input():audio(1):connect("system:capture_2") == 0 and
        reference:input():audio(0):connect("system:capture_3") == 0,
    "cannot connect the tracks' inputs to the backend's capture ports")

  -- Record: roll past 1.5 s, then stop; after the stop the takes become regions.
  for _, t in ipairs({main, reference}) do t:rec_enable_control():set_value(1, NoGroup) end
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  local waited = 0
  while Session:transport_sample() < kFrames do
    ARDOUR.LuaAPI.usleep(10000)
    waited = waited + 1
    check(waited < 3000, "the transport does not roll")
  end
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  waited = 0
  while not Session:transport_stopped() do
    ARDOUR.LuaAPI.usleep(10000)
    waited = waited + 1
    check(waited < 3000, "the transport does not stop")
  end
  for _, t in ipairs({main, reference}) do t:rec_enable_control():set_value(0, NoGroup) end
  -- The butler adds the takes after the stop.
  waited = 0
  while main:to_track():playlist():n_regions() == 0 or
        reference:to_track():playlist():n_regions() == 0 do
    ARDOUR.LuaAPI.usleep(10000)
    waited = waited + 1
    check(waited < 3000, "no takes after the recording")
  end
  for _, t in ipairs({{main, 2}, {reference, 1}}) do
    local track, channels = t[1], t[2]
    -- One take, or more where the capture was cut (an overrun on a loaded machine).
    local frames = 0
    for r in track:to_track():playlist():region_list():iter() do
      local region = r:to_audioregion()
      check(region:n_channels() == channels,
        track:name() .. ": a take has " .. region:n_channels() .. " channels")
      frames = frames + region:length():samples()
    end
    check(frames >= kFrames, track:name() .. ": the takes hold " .. frames .. " frames")
  end
  say("recorded 1.5 s on \"main\" (stereo) and \"reference\" (mono)")

  local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, plugin_type, "")
  check(not plugin:isnil(), "Ardour does not find the " .. kind .. " plug-in " .. uri)
  check(main:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")
  -- The side-chain input of the insert, fed by the reference's output (and nothing else: the
  -- master bus, and so the export, carries the main track alone).
  check(main:add_sidechain(plugin), "cannot add a side-chain input to the plug-in")
  local insert = plugin:to_plugininsert()
  reference:output():disconnect_all(nil)
  check(reference:output():audio(0):connect(insert:sidechain_input():audio(0):name()) == 0,
    "cannot connect the reference's output to the side-chain input")
  say("side-chain " .. check_sidechain(our_insert(main), reference))
  -- The settings through their ports; the engine runs the plug-in while the transport rests,
  -- and the plug-in's state follows its ports in its run.
  local values = setting_values()
  for k, control in ipairs(setting_controls(insert)) do control:set_value(values[k], NoGroup) end
  ARDOUR.LuaAPI.usleep(500000)
  say("settings set through the control ports: " .. table.concat(values, " "))
  check(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
  say("session saved")

elseif mode == "reload" then
  load(dir, name)
  local main, reference = tracks()
  local insert = our_insert(main)
  check(insert:active(), "the plug-in came back deactivated")
  say("reloaded: the plug-in is on \"main\"; side-chain " .. check_sidechain(insert, reference))
  local values = setting_values()
  for k, control in ipairs(setting_controls(insert)) do
    check(control:get_value() == values[k], kSettingNames[k] .. " came back as " ..
      control:get_value() .. ", not " .. values[k])
  end
  -- The plug-in runs a while before the save, as a session that plays would.
  ARDOUR.LuaAPI.usleep(500000)
  say("the settings' ports came back: " .. table.concat(values, " "))
  check(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
  say("session saved again")

elseif mode == "export" then
  local out_dir, preset = arg[5], arg[6]
  assert(out_dir and preset, "usage: ardour_session.lua export DIR NAME URI OUT_DIR PRESET_ID")
  load(dir, name)
  local main, reference = tracks()
  local insert = our_insert(main)
  check_sidechain(insert, reference)

  local function export(file)
    local e = Session:simple_export()
    check(e:set_preset(preset), "Ardour does not know the export preset " .. preset)
    e:set_folder(out_dir)
    e:set_name(file)
    e:set_range(0, kFrames)
    check(e:check_outputs(), "the master bus has no outputs to export")
    check(e:run_export(), "the export \"" .. file .. "\" failed")
    local data, channels, format, bits = wav_data(out_dir .. "/" .. file .. ".wav")
    check(channels == 2 and format == 3 and bits == 32,
      file .. ".wav is not 32-bit float stereo")
    check(#data == kFrames * 2 * 4,
      file .. ".wav holds " .. #data // 8 .. " frames, not " .. kFrames)
    return data
  end

  check(insert:active() and insert:enabled(), "the plug-in is not active and enabled")
  local active = export("active")
  local level = peak(active)
  check(level > 1e-3, "the export is silent (peak " .. level .. ")")
  say(string.format("exported with the plug-in active: %d frames, peak %.3f", kFrames, level))

  -- lv2:enabled off (for VST3, its bypass parameter): Ardour keeps running the plug-in, which
  -- bypasses itself.
  insert:enable(false)
  check(insert:active() and not insert:enabled(), "the plug-in is not bypassed through its port")
  local bypassed = export("bypassed")
  local diff = difference(bypassed, active)
  check(not diff, "bypassed through its enabled port, the export differs: " .. tostring(diff))
  say("bypassed through its " .. (kind == "VST3" and "bypass parameter" or "enabled port") ..
    ": the same samples")

  insert:enable(true)
  insert:deactivate()
  check(not insert:active(), "the plug-in does not deactivate")
  local inactive = export("deactivated")
  diff = difference(inactive, active)
  check(not diff, "with the plug-in deactivated, the export differs: " .. tostring(diff))
  say("deactivated: the same samples")

else
  error("unknown mode " .. mode)
end
-- The script's end: whatever follows is Ardour closing the session and quitting.
say(mode .. " done")
