ardour {
	["type"]    = "dsp",
	name        = "FELU Note Generator",
	category    = "Utility",
	license     = "MIT",
	author      = "FELU Viruz",
	description = [[Plays a fixed four-note phrase locked to the transport position, so that every export of the same range gets the same notes.]]
}

-- The phrase: one note every half second, held for 0.4 s, four notes from the session start.
local NOTES = { 60, 64, 67, 72 }
local STEP_SECONDS = 0.5
local LENGTH_SECONDS = 0.4
local VELOCITY = 100

local rate = 48000

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (sample_rate)
	rate = sample_rate
end

-- Events of the phrase in [from, to), as { sample, status, note, velocity }.
local function events_between (from, to)
	local list = {}
	for i, note in ipairs (NOTES) do
		local on = math.floor ((i - 1) * STEP_SECONDS * rate)
		local off = on + math.floor (LENGTH_SECONDS * rate)
		if on >= from and on < to then list[#list + 1] = { on, 0x90, note, VELOCITY } end
		if off >= from and off < to then list[#list + 1] = { off, 0x80, note, 0 } end
	end
	table.sort (list, function (a, b) return a[1] < b[1] end)
	return list
end

function dsp_run (_, _, n_samples)
	assert (type (midiout) == "table")
	if not Session:transport_rolling () then return end
	local pos = Session:transport_sample ()
	local m = 1
	for _, e in ipairs (events_between (pos, pos + n_samples)) do
		midiout[m] = { time = e[1] - pos + 1, data = { e[2], e[3], e[4] } }
		m = m + 1
	end
end
