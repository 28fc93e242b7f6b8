// A labelled native select of the page's filter row and panels, drawn in the page's colours.
import { ChevronDown } from 'lucide-react';

export function Choice<T extends string>({
  label,
  value,
  options,
  onChange,
  small,
  showLabel,
}: {
  label: string;
  value: T;
  options: { value: T; label: string; disabled?: boolean }[];
  onChange: (value: T) => void;
  small?: boolean;
  showLabel?: boolean;
}) {
  return (
    <label className={'an-choice' + (small ? ' an-choice-sm' : '')}>
      {showLabel && <span className="an-choice-label">{label}</span>}
      <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value as T)}>
        {options.map((o) => (
          <option key={o.value} value={o.value} disabled={o.disabled}>
            {o.label}
          </option>
        ))}
      </select>
      <ChevronDown size={14} className="an-choice-chevron" aria-hidden />
    </label>
  );
}
