-- Ardour 7 acceptance run of the FELU Viruz VST3 plug-in, driven by
-- scripts/daw-acceptance.sh through ardour7-lua.
-- arg[1]: work folder (holds vst3/ and receives session/ and export/)
-- arg[2]: "create" (new session, set a parameter, export, save)
--         or "reload" (load it, read the parameter back, export again, compare)
--         or "compare" (compare the WAV files arg[3] and arg[4] as the exports are
--         compared, then abort when arg[5] is "then-abort"; the shell script checks
--         the harness with it)
-- Each phase ends with one "acceptance: ..." line, which the shell script looks for:
-- ardour7-lua can abort in its own teardown after the work is done.

local work, phase = arg[1], arg[2]
local RATE = 48000
local SESSION = "felu"
local TRACK = "FELU"
local PARAMETER = "Level"
local VALUE = 0.25
local EXPORT_SECONDS = 3
local PRESET_WAV = "75969a1c-3133-4694-864b-a1fa50e43348" -- "WAV @ session-rate"

-- Prints a line and flushes it, so that it survives an abort in the teardown.
local function report (...)
	print (...)
	io.stdout:flush ()
end

local function fail (message)
	report ("acceptance: FAILED: " .. message)
	if Session and not Session:isnil () then close_session () end
	os.exit (1)
end

local function instrument_insert (track)
	local i = 0
	while true do
		local proc = track:nth_plugin (i)
		if proc:isnil () then return nil end
		local insert = proc:to_insert ()
		if not insert:isnil () and insert:plugin (0):name () == "FELU Viruz" then return insert end
		i = i + 1
	end
end

local function parameter_index (plugin, label)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == label then return i end
	end
	return nil
end

local function export (name)
	local e = Session:simple_export ()
	e:set_preset (PRESET_WAV)
	e:set_folder (work .. "/export")
	e:set_name (name)
	e:set_range (0, EXPORT_SECONDS * RATE)
	if not e:check_outputs () then fail ("the master bus has no outputs to export") end
	if not e:run_export () then fail ("export " .. name .. " failed") end
	-- Ardour 7.3 can corrupt its heap while it finishes an export (as often with no
	-- plug-in and no track at all); glibc then aborts at a later free. The export
	-- object is collected here, while the session is alive; that does not prevent the
	-- abort, so scripts/daw-acceptance.sh runs an aborted phase again.
	e = nil
	collectgarbage ()
end

-- The "fmt " fields and the sample bytes of a WAV file; nil when it is not one.
local function read_wav (path)
	local f = io.open (path, "rb")
	if not f then return nil end
	local bytes = f:read ("a")
	f:close ()
	if #bytes < 12 or bytes:sub (1, 4) ~= "RIFF" or bytes:sub (9, 12) ~= "WAVE" then return nil end
	local wav = {}
	local at = 13
	while at + 8 <= #bytes do
		local id, size = bytes:sub (at, at + 3), string.unpack ("<I4", bytes, at + 4)
		if id == "fmt " then
			wav.format, wav.channels, wav.rate = string.unpack ("<I2I2I4", bytes, at + 8)
			wav.bits = string.unpack ("<I2", bytes, at + 22)
		elseif id == "data" then
			wav.data = bytes:sub (at + 8, at + 7 + size)
		end
		at = at + 8 + size + (size % 2)
	end
	if not wav.data or not wav.bits then return nil end
	wav.frames = #wav.data // (wav.channels * wav.bits // 8)
	return wav
end

-- Sample `n` (0-based, interleaved) as a value in -1..1.
local function sample (wav, n)
	local width = wav.bits // 8
	local at = n * width + 1
	if wav.format == 3 then return string.unpack ("<f", wav.data, at) end
	if width == 2 then return string.unpack ("<i2", wav.data, at) / 32768 end
	if width == 3 then return string.unpack ("<i3", wav.data, at) / 8388608 end
	return string.unpack ("<i4", wav.data, at) / 2147483648
end

-- Peak level and the first frame above the threshold (nil when silent).
local ONSET_THRESHOLD = 1e-3
local function peak_and_onset (wav)
	local peak, onset = 0, nil
	for n = 0, wav.frames * wav.channels - 1 do
		local v = math.abs (sample (wav, n))
		if v > peak then peak = v end
		if not onset and v > ONSET_THRESHOLD then onset = n // wav.channels end
	end
	return peak, onset
end

-- The two WAV files as read; fails unless both are WAV files with the same
-- length (`frames` each, when given) and the same samples.
local function compare_exports (first_path, second_path, frames)
	local first = read_wav (first_path)
	local second = read_wav (second_path)
	if not first or not second then fail ("an export is missing or is not a WAV file") end
	report ("exports", "frames=" .. first.frames, "frames=" .. second.frames, "channels=" .. first.channels,
	        "rate=" .. first.rate)
	if (frames and first.frames ~= frames) or second.frames ~= first.frames then fail ("the exports differ in length") end
	if first.data ~= second.data then fail ("the exports differ in their samples") end
	return first, second
end

ARDOUR.config ():set_plugin_path_vst3 (work .. "/vst3")
-- The note generator places its notes by the transport position, so the exports hold them
-- as late as the master bus's output latency. Ardour adds its vari-speed resampler's latency
-- (16 samples at the default quality) to that only when it has seen the bus connected to the
-- outputs by the time it computes the latency, which varies from run to run: without the
-- resampler the latency is the same in every run, and so are the exports.
ARDOUR.config ():set_port_resampler_quality (0)

if phase == "create" then
	if not create_session (work .. "/session", SESSION, RATE) then fail ("cannot create the session") end

	local info = ARDOUR.LuaAPI.new_plugin_info ("FELU Viruz", ARDOUR.PluginType.VST3)
	if info:isnil () then fail ("FELU Viruz is not a known VST3 plug-in (scan cache)") end
	report ("found", info.name, info.category, "instrument=" .. tostring (info:is_instrument ()))
	if not info:is_instrument () then fail ("FELU Viruz is not listed as an instrument") end

	local tracks = Session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, info, nil, nil, 1, TRACK, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local generator = ARDOUR.LuaAPI.new_plugin (Session, "FELU Note Generator", ARDOUR.PluginType.Lua, "")
	if generator:isnil () then fail ("the Lua note generator is missing") end
	track:add_processor_by_index (generator, 0, nil, true)

	local insert = instrument_insert (track)
	if not insert then fail ("the track has no FELU Viruz instrument") end
	local plugin = insert:plugin (0)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) then report ("parameter", i, plugin:parameter_label (i)) end
	end
	local index = parameter_index (plugin, PARAMETER)
	if not index then fail ("no parameter named " .. PARAMETER) end
	if not ARDOUR.LuaAPI.set_plugin_insert_param (insert, index, VALUE) then fail ("cannot set " .. PARAMETER) end
	report ("set", PARAMETER, VALUE)

	export ("take1")
	Session:save_state ("", false, false, false, false, false)
	close_session ()
	report ("acceptance: created, exported and saved")
elseif phase == "reload" then
	if not load_session (work .. "/session", SESSION) then fail ("cannot load the saved session") end
	local track = Session:route_by_name (TRACK)
	if track:isnil () then fail ("the track is gone after reloading") end
	local insert = instrument_insert (track)
	if not insert then fail ("the instrument is gone after reloading") end
	local index = parameter_index (insert:plugin (0), PARAMETER)
	local value = ARDOUR.LuaAPI.get_plugin_insert_param (insert, index, false)
	report ("reloaded", PARAMETER, value)
	-- Recorded, not fatal yet: the exports are still compared.
	local mismatch = math.abs (value - VALUE) > 1e-4
	export ("take2")
	close_session ()

	local first = compare_exports (work .. "/export/take1.wav", work .. "/export/take2.wav", EXPORT_SECONDS * RATE)
	local peak, onset = peak_and_onset (first)
	report ("level", "peak=" .. peak, "first-onset-frame=" .. tostring (onset), "nominal=0",
	        "expected-lag=about 256")
	if mismatch then fail (PARAMETER .. " reads " .. tostring (value) .. " after reloading, not " .. VALUE) end
	report ("acceptance: reloaded, exported, and both exports are identical")
elseif phase == "compare" then
	compare_exports (arg[3], arg[4])
	report ("acceptance: compared, and both exports are identical")
	-- The harness check's stand-in for an abort in Ardour's teardown.
	if arg[5] == "then-abort" then os.execute ("kill -ABRT $PPID") end
else
	fail ("unknown phase " .. tostring (phase))
end
